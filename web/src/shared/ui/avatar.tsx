import { useState } from "react";
import { initialsOf } from "./initials";
import { mergeClasses } from "./merge-classes";

export interface AvatarProps {
  src?: string | null;
  alt?: string;
  firstName?: string | null;
  lastName?: string | null;
  email?: string | null;
  className?: string;
}

export function Avatar({ src, alt = "Avatar", firstName, lastName, email, className }: AvatarProps) {
  // A picture that failed once stays replaced by the initials for the life of the component.
  const [failed, setFailed] = useState(false);
  if (src && !failed) {
    return (
      <img
        src={src}
        alt={alt}
        onError={() => setFailed(true)}
        className={mergeClasses("h-8 w-8 shrink-0 rounded-full object-cover", className)}
      />
    );
  }
  return (
    <span
      role="img"
      aria-label={alt}
      className={mergeClasses(
        "inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground",
        className,
      )}
    >
      {initialsOf(firstName, lastName, email)}
    </span>
  );
}
