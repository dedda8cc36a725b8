import { normalizeIconClasses } from "./icon-classes";
import { mergeClasses } from "./merge-classes";

export interface IconProps {
  icon: string;
  className?: string;
  title?: string;
  spin?: boolean;
}

export function Icon({ icon, className, title, spin = false }: IconProps) {
  return <i className={mergeClasses(normalizeIconClasses(icon), "fa-fw", spin && "fa-spin", className)} title={title} aria-hidden="true" />;
}
