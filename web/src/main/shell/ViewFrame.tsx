// The frame a view shows while it has no content of its own yet: its title.
export function ViewFrame({ title }: { title: string }) {
  return (
    <section class="view-frame" aria-labelledby="view-frame-title">
      <h1 id="view-frame-title" class="view-frame__title">
        {title}
      </h1>
    </section>
  );
}
