import { useLocation, useNavigate } from "react-router";
import { BUILD_LABEL, useMediaQuery } from "@/shared/lib";
import { DARK_SCHEME_QUERY, resolveTheme, themeStore } from "@/features/settings";
import { BrandLogo, Icon, mergeClasses } from "@/shared/ui";
import { AccountMenu } from "./account-menu";
import type { HubMode } from "./layout-feeds";
import { NAV_ITEMS, SETTINGS_NAV_ITEM, isNavItemActive, sidebarTestId, type NavItem } from "../nav";

function SidebarNavButton({
  item,
  active,
  collapsed,
  onClick,
}: {
  item: NavItem;
  active: boolean;
  collapsed: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      data-testid={sidebarTestId(item.path)}
      aria-current={active ? "page" : undefined}
      title={collapsed ? item.label : undefined}
      onClick={onClick}
      className={mergeClasses(
        "flex min-h-11 w-full items-center gap-3 rounded-xl px-3 text-left text-sm font-medium transition-colors",
        collapsed && "justify-center px-0",
        active ? "bg-primary/10 text-primary" : "text-foreground/80 hover:bg-muted hover:text-foreground",
      )}
    >
      <Icon icon={item.icon} className="text-base" />
      {collapsed ? <span className="sr-only">{item.label}</span> : <span className="truncate">{item.label}</span>}
    </button>
  );
}

export interface SidebarProps {
  collapsed: boolean;
  settingsOpen: boolean;
  onOpenSettings: () => void;
  onStartAuth: (mode: HubMode) => void;
}

export function Sidebar({ collapsed, settingsOpen, onOpenSettings, onStartAuth }: SidebarProps) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const theme = themeStore((s) => s.theme);
  const prefersDark = useMediaQuery(DARK_SCHEME_QUERY);
  const logoMode = resolveTheme(theme, prefersDark);

  return (
    <aside
      data-testid="sidebar"
      className={mergeClasses(
        "sticky top-0 flex h-full shrink-0 flex-col gap-4 py-2 transition-[width]",
        collapsed ? "w-16 items-center" : "w-60",
      )}
    >
      <div className={mergeClasses("flex h-12 items-center", collapsed ? "justify-center" : "px-3")}>
        {collapsed ? (
          <span className="inline-flex h-10 w-10 items-center justify-center rounded-xl bg-primary font-serif text-lg font-bold text-primary-foreground">
            V
          </span>
        ) : (
          <BrandLogo size={19} mode={logoMode} />
        )}
      </div>
      <nav aria-label="Navigation principale" className="grid w-full gap-1 px-2">
        {NAV_ITEMS.map((item) => (
          <SidebarNavButton
            key={item.path}
            item={item}
            collapsed={collapsed}
            active={isNavItemActive(item, pathname)}
            onClick={() => navigate(item.path)}
          />
        ))}
        <SidebarNavButton
          item={SETTINGS_NAV_ITEM}
          collapsed={collapsed}
          active={settingsOpen || isNavItemActive(SETTINGS_NAV_ITEM, pathname)}
          onClick={onOpenSettings}
        />
      </nav>
      <div
        data-testid="sidebar-user"
        className={mergeClasses("mt-auto grid w-full gap-2", collapsed ? "justify-items-center px-2" : "px-3")}
      >
        <AccountMenu collapsed={collapsed} onStartAuth={onStartAuth} />
        {collapsed ? null : <p className="truncate text-[10px] text-muted-foreground">{BUILD_LABEL}</p>}
      </div>
    </aside>
  );
}
