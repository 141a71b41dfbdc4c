// The main page's one scheduler, with the page's bridge, toasts and logger.
import { invoke } from '../../bridge';
import { randomUuid } from '../shared/run_page_services';
import { frontendLogger } from '../services/page_logger';
import { notify } from '../services/toasts';
import { createScheduler } from './scheduler_store';

export const pageScheduler = createScheduler({
  invoke,
  notify: (title, body, type) => notify(title, body, { type }),
  logError: (message, error) => frontendLogger.error(message, error === undefined ? undefined : { error: String(error) }),
  now: () => new Date(),
  newId: () => randomUuid(),
});
