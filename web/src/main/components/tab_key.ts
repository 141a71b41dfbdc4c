// Tab as every window sends it: WebKitGTK sends Shift+Tab with the key "Unidentified" and the code "Tab", so the
// key alone misses it.
export function isTabKey(press: { key: string; code?: string }): boolean {
  return press.key === 'Tab' || press.code === 'Tab';
}
