// Shows a value as indented JSON with a copy button.
import { Check, Copy } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { COPIED_FEEDBACK_MS } from '../../constants';
import { Modal } from '../components/Modal';
import { logger } from './page_services';

export interface RawJsonDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  data: unknown;
  title?: string;
}

export function RawJsonDialog({ open, onOpenChange, data, title = 'Raw Data' }: RawJsonDialogProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const text = open ? JSON.stringify(data, null, 2) : '';

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
    } catch (reason) {
      logger.error('Failed to copy code', { error: String(reason) });
    }
  };

  return (
    <Modal open={open} onClose={() => onOpenChange(false)} labelledBy="raw-json-title" class="macro-dialog">
      <h2 id="raw-json-title" class="dialog-title">
        {title}
      </h2>
      <p class="macro-dialog__text">Inspect the raw JSON data for this macro.</p>
      <div class="macro-dialog__actions macro-dialog__actions--start">
        <button type="button" class="macro-button macro-button--small" onClick={() => void copy()}>
          {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
          {copied ? 'Copied' : 'Copy JSON'}
        </button>
      </div>
      <pre class="raw-json">{text}</pre>
    </Modal>
  );
}
