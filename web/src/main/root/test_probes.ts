// In the end-to-end tests' build only: every refusal by the page's security policy becomes an error line in the
// application's log, where the tests look for it. The delivered build leaves this out.
import { frontendLogger } from '../services/page_logger';

export const CSP_VIOLATION_MESSAGE = 'Content security policy violation';

export function installTestProbes(): void {
  document.addEventListener('securitypolicyviolation', (event) => {
    frontendLogger.error(CSP_VIOLATION_MESSAGE, {
      directive: event.violatedDirective,
      blocked: event.blockedURI,
      source: event.sourceFile,
    });
  });
}
