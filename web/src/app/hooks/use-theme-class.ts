import { useEffect } from "react";
import { DARK_SCHEME_QUERY, resolveTheme, themeStore } from "@/features/settings";
import { matchesMediaQuery } from "@/shared/lib";

function applyTheme(theme: "light" | "dark") {
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme);
}

/** Keeps the document's "light"/"dark" class in line with the theme store and, for "system", the OS. */
export function useThemeClass(): void {
  const theme = themeStore((s) => s.theme);
  useEffect(() => {
    applyTheme(resolveTheme(theme, matchesMediaQuery(DARK_SCHEME_QUERY)));
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_SCHEME_QUERY);
    const follow = () => applyTheme(resolveTheme("system", query.matches));
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);
}
