import { useLocation } from "react-router";
import { authStore } from "@/shared/session";
import { Button, Icon, mergeClasses } from "@/shared/ui";
import { MOBILE_TABS, hidesNewDocumentButton, isMobileTabActive, pageTitleFor } from "../nav";
import { Link } from "react-router";
import { usePairedMachineName } from "../wiring/phone-pairing";

function useHeaderTitle(path: string, override?: string | null): string {
  const firstName = authStore((s) => s.user?.firstName?.trim() ?? "");
  if (override) return override;
  if (path === "/" && firstName) return `Bonjour ${firstName}`;
  return pageTitleFor(path).label;
}

function NewDocumentButton({ onCreate, compact }: { onCreate: () => void; compact?: boolean }) {
  return (
    <Button data-testid="new-document-button" size={compact ? "sm" : "default"} onClick={onCreate}>
      <Icon icon="plus" />
      Nouveau document
    </Button>
  );
}

export function DesktopHeader({ onCreateDocument }: { onCreateDocument: () => void }) {
  const { pathname } = useLocation();
  const title = useHeaderTitle(pathname);
  return (
    <header className="flex h-12 shrink-0 items-center justify-between gap-3 border-b border-border px-5">
      <h1 data-testid="page-header-title" className="truncate text-base font-semibold">
        {title}
      </h1>
      <NewDocumentButton onCreate={onCreateDocument} compact />
    </header>
  );
}

export function MobileHeader({ onCreateDocument }: { onCreateDocument: () => void }) {
  const { pathname } = useLocation();
  const pairedMachineName = usePairedMachineName();
  const title = useHeaderTitle(pathname, pathname === "/remote" ? pairedMachineName : null);
  return (
    <header
      data-testid="chrome-title-bar"
      className="flex shrink-0 items-center justify-between gap-3 border-b border-border bg-card px-4 pb-2 pt-[max(0.5rem,env(safe-area-inset-top))]"
    >
      <h1 className="truncate text-lg font-semibold">{title}</h1>
      {hidesNewDocumentButton(pathname) ? null : <NewDocumentButton onCreate={onCreateDocument} compact />}
    </header>
  );
}

export function MobileTabBar() {
  const { pathname } = useLocation();
  return (
    <nav
      aria-label="Navigation mobile"
      data-testid="mobile-tab-bar"
      className="grid shrink-0 grid-cols-4 border-t border-border bg-card pb-[env(safe-area-inset-bottom)]"
    >
      {MOBILE_TABS.map((tab) => {
        const active = isMobileTabActive(tab, pathname);
        return (
          <Link
            key={tab.path}
            to={tab.path}
            data-testid={tab.testId}
            aria-current={active ? "page" : undefined}
            className={mergeClasses(
              "flex min-h-14 flex-col items-center justify-center gap-1 text-xs font-medium",
              active ? "text-primary" : "text-muted-foreground",
            )}
          >
            <Icon icon={tab.icon} className="text-lg" />
            {tab.label}
          </Link>
        );
      })}
    </nav>
  );
}
