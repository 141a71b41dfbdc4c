// Entry of the mini player's page; its view mounts into this root.
import { render } from 'preact';
import '../styles/app.css';
import '../bridge';

render(null, document.getElementById('root')!);
