import "@/app/styles.css";
import { startEntry } from "@/app";

startEntry();
