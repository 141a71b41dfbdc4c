// The collapsible navigation sidebar: the views above, Settings and About below, the collapse toggle at the
// bottom. Settings opens and closes the preferences and never becomes the active item.
import {
  Activity,
  Calendar,
  ChevronRight,
  Coffee,
  Grid3x3,
  House,
  Info,
  Settings,
  type LucideIcon,
} from 'lucide-preact';
import { LOGO_DATA_URL } from '../../constants';
import { uiStore, useUiStore } from '../services/ui_store';
import type { ViewId } from '../shared/shell_context';

interface NavItem {
  id: ViewId | 'settings';
  label: string;
  icon: LucideIcon;
}

export const UPPER_ITEMS: readonly NavItem[] = [
  { id: 'home', label: 'Home', icon: House },
  { id: 'macros', label: 'Macros', icon: Grid3x3 },
  { id: 'schedule', label: 'Schedule', icon: Calendar },
  { id: 'activity', label: 'Activity', icon: Activity },
  { id: 'keep-awake', label: 'Keep Awake', icon: Coffee },
];

export const LOWER_ITEMS: readonly NavItem[] = [
  { id: 'settings', label: 'Settings', icon: Settings },
  { id: 'about', label: 'About', icon: Info },
];

function NavButton({
  item,
  active,
  expanded,
  onClick,
}: {
  item: NavItem;
  active: boolean;
  expanded: boolean;
  onClick(): void;
}) {
  const Icon = item.icon;
  return (
    <button
      type="button"
      class={`sidebar-nav-item${active ? ' sidebar-nav-item--active' : ''}`}
      data-nav={item.id}
      aria-current={active ? 'page' : undefined}
      aria-label={expanded ? undefined : item.label}
      onClick={onClick}
    >
      <Icon size={20} class="sidebar-nav-item__icon" aria-hidden="true" />
      {expanded ? <span class="sidebar-nav-item__label">{item.label}</span> : null}
      {expanded ? null : (
        <span class="sidebar-nav-item__tooltip" role="tooltip">
          {item.label}
        </span>
      )}
    </button>
  );
}

export function SidebarNav({ activePage, onNavigate }: { activePage: ViewId; onNavigate(view: ViewId): void }) {
  const expanded = useUiStore((state) => state.sidebarExpanded);
  const choose = (item: NavItem) => {
    if (item.id === 'settings') uiStore.togglePreferences();
    else onNavigate(item.id);
  };
  const button = (item: NavItem) => (
    <NavButton
      key={item.id}
      item={item}
      active={item.id === activePage}
      expanded={expanded}
      onClick={() => choose(item)}
    />
  );
  return (
    <aside class={`collapsible-sidebar collapsible-sidebar--${expanded ? 'expanded' : 'collapsed'}`}>
      <div class="sidebar-logo">
        <img class="sidebar-logo__image" src={LOGO_DATA_URL} alt="Pelliquart" draggable={false} />
        {expanded ? <span class="sidebar-logo__text">Pelliquart</span> : null}
      </div>
      <nav class="sidebar-nav" aria-label="Main">
        <div class="sidebar-nav__group">{UPPER_ITEMS.map(button)}</div>
        <div class="sidebar-nav__spacer" />
        <div class="sidebar-nav__group">{LOWER_ITEMS.map(button)}</div>
      </nav>
      <button
        type="button"
        class={`sidebar-toggle${expanded ? ' sidebar-toggle--expanded' : ''}`}
        aria-label={expanded ? 'Collapse sidebar' : 'Expand sidebar'}
        aria-expanded={expanded}
        onClick={() => uiStore.toggleSidebar()}
      >
        <ChevronRight size={18} aria-hidden="true" />
      </button>
    </aside>
  );
}
