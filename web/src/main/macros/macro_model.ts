// The page's macro model: `MacroItem`, its icon set and colour palette, the copies every list passes through, and
// the mapping to and from the stored `MacroRecord`. Pure: ids, time and randomness come from the caller.
import type { MacroEvent, MacroEventGroup, MacroRecord } from '../../contracts';

export type MacroStep = MacroEventGroup;

export interface MacroIcon {
  id: string;
  label: string;
}

export interface MacroItem {
  id: string;
  label: string;
  accent: string;
  colorId: string;
  iconId: string;
  icon: MacroIcon; // resolved from iconId; shown, never stored
  active: boolean;
  order: number;
  rawEvents?: MacroEvent[];
  groupedEvents?: MacroStep[];
  shortcut?: string;
}

export { MAX_MACRO_SLOTS } from '../shared/macro_seam';

export const macroIconSet: readonly MacroIcon[] = [
  { id: 'activity', label: 'Activity' },
  { id: 'shield', label: 'Shield' },
  { id: 'droplet', label: 'Droplet' },
  { id: 'sparkles', label: 'Sparkles' },
  { id: 'pulse', label: 'Pulse' },
  { id: 'flame', label: 'Flame' },
  { id: 'bell', label: 'Bell' },
  { id: 'rocket', label: 'Rocket' },
  { id: 'zap', label: 'Zap' },
  { id: 'sun', label: 'Sun' },
  { id: 'moon', label: 'Moon' },
  { id: 'wind', label: 'Wind' },
  { id: 'waves', label: 'Waves' },
  { id: 'paw', label: 'Paw' },
  { id: 'stars', label: 'Stars' },
  { id: 'bolt', label: 'Bolt' },
  { id: 'flower', label: 'Flower' },
  { id: 'utensils', label: 'Utensils' },
  { id: 'gamepad', label: 'Gamepad' },
];

export interface MacroColor {
  id: string;
  label: string;
  value: string;
}

export const macroColorPalette: readonly MacroColor[] = [
  { id: 'light-pink', label: 'Nebula Pink', value: '#F061A7' },
  { id: 'peach', label: 'Solar Peach', value: '#FF825F' },
  { id: 'pastel-yellow', label: 'Aurora Gold', value: '#E7B64B' },
  { id: 'mint-green', label: 'Verdant Mint', value: '#34B37C' },
  { id: 'sky-blue', label: 'Celestial Blue', value: '#3E8DFF' },
  { id: 'lavender', label: 'Iris Lavender', value: '#7C66E3' },
  { id: 'rose', label: 'Crimson Rose', value: '#D84A72' },
  { id: 'sage', label: 'Northern Sage', value: '#3F906F' },
  { id: 'apricot', label: 'Ember Apricot', value: '#E76A4B' },
  { id: 'pistachio', label: 'Emerald Pistachio', value: '#3AAA72' },
  { id: 'periwinkle', label: 'Midnight Periwinkle', value: '#6E79FF' },
  { id: 'coral', label: 'Molten Coral', value: '#FF6659' },
  { id: 'dusty-rose', label: 'Dusky Orchid', value: '#9E4F87' },
  { id: 'seafoam', label: 'Gulf Teal', value: '#2FBBA5' },
  { id: 'blush', label: 'Blush Quartz', value: '#F36F8A' },
  { id: 'celadon', label: 'Celadon Fern', value: '#4AA66C' },
  { id: 'pastel-lemon', label: 'Solar Lemon', value: '#D7C543' },
  { id: 'wisteria', label: 'Regal Wisteria', value: '#7157D9' },
  { id: 'cotton-candy', label: 'Digital Candy', value: '#E366C8' },
  { id: 'jade', label: 'Deep Jade', value: '#2F9D7A' },
];

export function iconById(id: string | undefined): MacroIcon {
  return macroIconSet.find((icon) => icon.id === id) ?? macroIconSet[0];
}

export function colorById(id: string | undefined): MacroColor {
  return macroColorPalette.find((color) => color.id === id) ?? macroColorPalette[0];
}

export function colorValueById(id: string | undefined): string {
  return colorById(id).value;
}

// The first palette colour no macro uses; when all are taken, one drawn at random (`random` in [0, 1)).
export function nextMacroColorId(macros: readonly { colorId: string }[], random: () => number): string {
  const used = new Set(macros.map((macro) => macro.colorId));
  const free = macroColorPalette.find((color) => !used.has(color.id));
  if (free) return free.id;
  const index = Math.min(macroColorPalette.length - 1, Math.floor(random() * macroColorPalette.length));
  return macroColorPalette[index].id;
}

export interface IdSource {
  now: () => number;
  random: () => number;
  randomUUID?: () => string;
}

// A random UUID where the page has one; otherwise "<prefix>-<milliseconds>", as the stored ids always were.
export function newMacroId(source: IdSource): string {
  return source.randomUUID?.() ?? `macro-${source.now()}`;
}

// Every list that moves between library, draft, recording and store is copied, so no two holders share one.
// Hand-written copies: libraries hold hundreds of thousands of events and a generic deep copy is several times slower.
export function cloneEvent(event: MacroEvent): MacroEvent {
  const copy: MacroEvent = { ...event };
  if (event.flags !== null && typeof event.flags === 'object') copy.flags = copyJsonValue(event.flags);
  if (event.element) {
    copy.element = { ...event.element };
    if (event.element.detectedType) copy.element.detectedType = { ...event.element.detectedType };
  }
  if (event.window) copy.window = { ...event.window };
  return copy;
}

export function cloneEvents(events: readonly MacroEvent[] | undefined | null): MacroEvent[] {
  return (events ?? []).map(cloneEvent);
}

export function cloneGroups(groups: readonly MacroStep[] | undefined | null): MacroStep[] {
  return (groups ?? []).map((group) => {
    const copy: MacroStep = {
      ...group,
      events: cloneEvents(group.events),
      eventIndices: [...(group.eventIndices ?? [])],
    };
    if (group.metadata !== null && typeof group.metadata === 'object') copy.metadata = copyJsonValue(group.metadata);
    return copy;
  });
}

function copyJsonValue<T>(value: T): T {
  if (Array.isArray(value)) return value.map(copyJsonValue) as T;
  if (value !== null && typeof value === 'object') {
    const copy: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value)) copy[key] = copyJsonValue(member);
    return copy as T;
  }
  return value;
}

// Sorted by `order` (stable), then numbered 0..n-1.
export function renumberMacros<T extends { order: number }>(macros: readonly T[]): T[] {
  return [...macros].sort((a, b) => a.order - b.order).map((macro, index) => ({ ...macro, order: index }));
}

// The stored form of a macro. With `share`, the record holds the item's own lists: only for a record that is
// serialised at once and dropped (a save), where copying a large library would only cost time.
export function macroToRecord(macro: MacroItem, position: number, share = false): MacroRecord {
  const record: MacroRecord = {
    id: macro.id,
    name: macro.label,
    colorId: macro.colorId,
    colorHex: macro.accent,
    iconId: macro.iconId,
    active: macro.active,
    order: position,
  };
  if (Array.isArray(macro.rawEvents)) record.rawEvents = share ? macro.rawEvents : cloneEvents(macro.rawEvents);
  if (Array.isArray(macro.groupedEvents)) {
    record.groupedEvents = share ? macro.groupedEvents : cloneGroups(macro.groupedEvents);
  }
  if (macro.shortcut) record.shortcut = macro.shortcut;
  return record;
}

// The library as stored: sorted by `order`, each macro's position as its order.
export function libraryToRecords(macros: readonly MacroItem[], share = false): MacroRecord[] {
  return [...macros].sort((a, b) => a.order - b.order).map((macro, position) => macroToRecord(macro, position, share));
}

// The page's form of a stored macro. With `share`, the item takes the record's own lists: only for a record that
// nothing else holds (a load answer parsed for this page), where copying a large library would only cost time.
export function macroFromRecord(record: MacroRecord, share = false): MacroItem {
  const icon = iconById(record.iconId);
  const item: MacroItem = {
    id: String(record.id),
    label: String(record.name ?? ''),
    accent: record.colorHex ? record.colorHex : colorValueById(record.colorId),
    colorId: record.colorId,
    iconId: icon.id,
    icon,
    active: record.active === true,
    order: Number.isFinite(record.order) ? record.order : 0,
  };
  if (Array.isArray(record.rawEvents)) item.rawEvents = share ? record.rawEvents : cloneEvents(record.rawEvents);
  if (Array.isArray(record.groupedEvents)) {
    item.groupedEvents = share ? record.groupedEvents : cloneGroups(record.groupedEvents);
  }
  if (typeof record.shortcut === 'string') item.shortcut = record.shortcut;
  return item;
}
