import "@/app/styles.css";
import { startEntry } from "@/app";

startEntry();

// The login chunk reads the web origin from the entry module.
export { getWebAppOrigin } from "@/shared/session";
