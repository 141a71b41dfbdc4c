// Entry of the main window's page; its views mount into this root.
import { render } from 'preact';
import '../styles/app.css';
import '../bridge';

render(null, document.getElementById('root')!);
