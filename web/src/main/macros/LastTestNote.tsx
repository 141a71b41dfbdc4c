// The last Test's outcome as the editor and the details panel show it, with the time it ran: a second Test with
// the same outcome reads differently, so it is seen and announced again.
import { formatClockTimeWithSeconds } from '../shared/time_text';
import type { LastTest } from './use_test_playback';

export function LastTestNote({ lastTest, baseClass }: { lastTest: LastTest; baseClass: string }) {
  return (
    <p class={`${baseClass}${lastTest.notPlayed ? ` ${baseClass}--warning` : ''}`} role="status">
      <span>{lastTest.text}</span> <span>({formatClockTimeWithSeconds(lastTest.at)})</span>
    </p>
  );
}
