// Entry of the mini player's page; its strip mounts into this root.
import { render } from 'preact';
import '../styles/app.css';
import '../styles/miniplayer.css';
import { invoke, listen } from '../bridge';
import { MiniPlayer } from './MiniPlayer';

const bridge = { invoke, listen };
render(<MiniPlayer bridge={bridge} />, document.getElementById('root')!);
