// Entry of the mini player's page; its strip mounts into this root.
import { render } from 'preact';
import '../styles/app.css';
import '../styles/miniplayer.css';
import { invoke, listen } from '../bridge';
import { MiniPlayer } from './MiniPlayer';
import { warmTextStyles } from '../text_style_warmup';

const bridge = { invoke, listen };
render(<MiniPlayer bridge={bridge} />, document.getElementById('root')!);
// The strip's idle text is its label alone; these show only once a run plays.
warmTextStyles(['mini-player__progress', 'mini-player__next-name', 'mini-player__interval', 'mini-player__time']);
