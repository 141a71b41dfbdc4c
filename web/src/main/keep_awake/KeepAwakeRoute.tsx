// The `keep-awake` view as the shell shows it, with the page's bridge, logger and toasts.
import { pageRunServices } from '../shared/run_page_services';
import { KeepAwakeView, type KeepAwakeViewServices } from './KeepAwakeView';

const services: KeepAwakeViewServices = {
  invoke: pageRunServices.invoke,
  listen: pageRunServices.listen,
  logError: pageRunServices.logError,
  notify: pageRunServices.notify,
  now: pageRunServices.now,
};

export function KeepAwakeRoute() {
  return <KeepAwakeView services={services} />;
}
