// A component that renders again only when one of its props is no longer the same value, for a part of the page
// that is costly to render and whose props stay the same while the state around it changes.
import { Component, h, type ComponentType, type FunctionComponent } from 'preact';

function sameProps(before: object, after: object): boolean {
  const old = before as Record<string, unknown>;
  const next = after as Record<string, unknown>;
  const keys = Object.keys(old);
  if (keys.length !== Object.keys(next).length) return false;
  return keys.every((key) => key in next && Object.is(old[key], next[key]));
}

export function memo<P extends object>(render: FunctionComponent<P>): ComponentType<P> {
  class Memoised extends Component<P> {
    shouldComponentUpdate(next: Readonly<P>): boolean {
      return !sameProps(this.props, next);
    }
    render() {
      return h(render, this.props);
    }
  }
  return Memoised;
}
