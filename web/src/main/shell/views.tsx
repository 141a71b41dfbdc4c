// The one registry of the main window's views: each view id with its title and the component that `AppShell`
// shows for it. A view reads what it needs through `useShell` and its own providers.
import type { ComponentType } from 'preact';
import { HomeRoute } from './HomeRoute';
import { AboutView } from '../about/AboutView';
import { ActivityView } from '../activity/ActivityView';
import { KeepAwakeRoute } from '../keep_awake/KeepAwakeRoute';
import { MacrosView } from '../macros/MacrosView';
import { ScheduleView } from '../schedule/ScheduleView';
import type { ViewId } from '../shared/shell_context';

export interface ViewEntry {
  title: string;
  component: ComponentType;
}

export const VIEWS: Record<ViewId, ViewEntry> = {
  home: { title: 'Home', component: HomeRoute },
  macros: { title: 'Macros', component: MacrosView },
  schedule: { title: 'Schedule', component: ScheduleView },
  activity: { title: 'Activity', component: ActivityView },
  'keep-awake': { title: 'Keep Awake', component: KeepAwakeRoute },
  about: { title: 'About', component: AboutView },
};
