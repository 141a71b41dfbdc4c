// Entry of the splash window's page.
import { render } from 'preact';
import '../styles/app.css';
import { SplashScreen } from './SplashScreen';

render(<SplashScreen />, document.getElementById('root')!);
