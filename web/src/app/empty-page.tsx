/** A page whose content comes with a later feature: the layout around it already works. */
export function EmptyPage({ name }: { name: string }) {
  return <div data-testid={`page-${name}`} className="h-full" />;
}
