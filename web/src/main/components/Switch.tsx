// The toggle switch of the settings views.
export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  label?: string;
  id?: string;
}

export function Switch({ checked, onChange, disabled = false, label, id }: SwitchProps) {
  return (
    <button
      id={id}
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      class={`pelliquart-switch${checked ? ' pelliquart-switch--on' : ''}`}
      onClick={() => onChange(!checked)}
    >
      <span class="pelliquart-switch__thumb" aria-hidden="true" />
    </button>
  );
}
