// The glyph of each macro icon id.
import {
  Activity,
  Bell,
  Bolt,
  Droplet,
  Flame,
  Flower,
  Gamepad2,
  HeartPulse,
  Moon,
  PawPrint,
  Rocket,
  ShieldCheck,
  Sparkles,
  Sun,
  UtensilsCrossed,
  Waves,
  Wind,
  Zap,
  type LucideIcon,
} from 'lucide-preact';

const GLYPHS: Record<string, LucideIcon> = {
  activity: Activity,
  shield: ShieldCheck,
  droplet: Droplet,
  sparkles: Sparkles,
  pulse: HeartPulse,
  flame: Flame,
  bell: Bell,
  rocket: Rocket,
  zap: Zap,
  sun: Sun,
  moon: Moon,
  wind: Wind,
  waves: Waves,
  paw: PawPrint,
  stars: Sparkles,
  bolt: Bolt,
  flower: Flower,
  utensils: UtensilsCrossed,
  gamepad: Gamepad2,
};

export function MacroIconGlyph({ iconId, size = 18 }: { iconId: string; size?: number }) {
  const Glyph = GLYPHS[iconId] ?? Activity;
  return <Glyph size={size} aria-hidden="true" />;
}
