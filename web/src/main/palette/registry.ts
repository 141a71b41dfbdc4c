// The main page's one command registry.
import { createCommandRegistry } from './command_registry';
import { builtInCommands } from './builtin_commands';

export const commandRegistry = createCommandRegistry();

export function registerBuiltInCommands(): void {
  commandRegistry.register(builtInCommands());
}
