import { Toaster } from "@/shared/ui";
import { useSessionBootstrap } from "./hooks/use-session-bootstrap";
import { useThemeClass } from "./hooks/use-theme-class";
import { AppRoutes } from "./routes";

export function App() {
  useThemeClass();
  useSessionBootstrap();
  return (
    <>
      <AppRoutes />
      <Toaster />
    </>
  );
}
