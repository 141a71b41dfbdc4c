// The one registry of the main window's views: each view id with its title and the component that `AppShell`
// shows for it. A view reads what it needs through `useShell` and its own providers.
import type { ComponentType } from 'preact';
import { HomeRoute } from '../dashboard/HomeRoute';
import { KeepAwakeRoute } from '../keep_awake/KeepAwakeRoute';
import { MacrosView } from '../macros/MacrosView';
import type { ViewId } from './shell_context';
import { ViewFrame } from './ViewFrame';

export interface ViewEntry {
  title: string;
  component: ComponentType;
}

export const VIEWS: Record<ViewId, ViewEntry> = {
  home: { title: 'Home', component: HomeRoute },
  macros: { title: 'Macros', component: MacrosView },
  schedule: { title: 'Schedule', component: () => <ViewFrame title="Schedule" /> },
  activity: { title: 'Activity', component: () => <ViewFrame title="Activity" /> },
  'keep-awake': { title: 'Keep Awake', component: KeepAwakeRoute },
  about: { title: 'About', component: () => <ViewFrame title="About" /> },
};
