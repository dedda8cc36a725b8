import { authStore, signOut } from "@/shared/session";
import { displayNameOf } from "@/shared/lib";
import {
  Avatar,
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  Icon,
} from "@/shared/ui";
import type { HubMode } from "./layout-feeds";

export function AccountMenu({ collapsed, onStartAuth }: { collapsed: boolean; onStartAuth: (mode: HubMode) => void }) {
  const user = authStore((s) => s.user);
  const isAuthenticated = authStore((s) => s.isAuthenticated);

  if (!isAuthenticated || !user) {
    if (collapsed) {
      return (
        <Button variant="ghost" size="icon" title="Connexion" aria-label="Connexion" onClick={() => onStartAuth("login")}>
          <Icon icon="right-to-bracket" />
        </Button>
      );
    }
    return (
      <div className="grid gap-2">
        <Button variant="cta" size="sm" onClick={() => onStartAuth("register")}>
          Inscription gratuite
        </Button>
        <Button variant="outline" size="sm" onClick={() => onStartAuth("login")}>
          Connexion
        </Button>
      </div>
    );
  }

  const name = displayNameOf(user);
  // Before the profile gives the names, the name is the e-mail itself: once is enough.
  const email = user.email && user.email !== name ? user.email : null;
  const avatar = <Avatar src={user.avatar} firstName={user.firstName} lastName={user.lastName} email={user.email} />;
  const signOutItem = (
    <DropdownMenuItem onSelect={() => void signOut()}>
      <Icon icon="right-from-bracket" />
      Déconnexion
    </DropdownMenuItem>
  );

  if (collapsed) {
    return (
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <button
            type="button"
            aria-label="Compte"
            className="rounded-full focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {avatar}
          </button>
        </DropdownMenuTrigger>
        <DropdownMenuContent side="right" align="end">
          <div className="px-2 py-1.5">
            <p className="truncate text-sm font-medium">{name}</p>
            {email ? <p className="truncate text-xs text-muted-foreground">{email}</p> : null}
          </div>
          <DropdownMenuSeparator />
          {signOutItem}
        </DropdownMenuContent>
      </DropdownMenu>
    );
  }

  return (
    <div className="flex min-w-0 items-center gap-2">
      {avatar}
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">{name}</p>
        {email ? <p className="truncate text-xs text-muted-foreground">{email}</p> : null}
      </div>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="icon" title="Compte" aria-label="Compte" className="h-8 w-8">
            <Icon icon="ellipsis-vertical" />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">{signOutItem}</DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}
