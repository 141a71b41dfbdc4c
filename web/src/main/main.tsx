// Layers, top down: this entry and App.tsx; shell/, which composes the features and is imported by nothing else;
// the features, one folder each, reaching one another only through shared/, services/ and components/; bridge.ts.
// Entry of the main window's page: the query cache with the root inside it, mounted into `root`.
import { QueryClientProvider } from '@tanstack/preact-query';
import { render } from 'preact';
import '../styles/app.css';
import '../styles/main_shell.css';
import { AppRoot } from './App';
import { installTestProbes } from './root/test_probes';
import { queryClient } from './services/query_client';
import { warmTextStyles } from '../text_style_warmup';

if (__PELLIQUART_TEST_BUILD__) installTestProbes();

render(
  <QueryClientProvider client={queryClient}>
    <AppRoot />
  </QueryClientProvider>,
  document.getElementById('root')!,
);
// A run's countdown opens with the page's first toast.
warmTextStyles(['toast__title', 'toast__description']);
