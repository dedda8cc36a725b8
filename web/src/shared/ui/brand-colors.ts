export const BRAND_COLORS = {
  primaryBlue: "#0D63BF",
  ink: "#0F2540",
  inkOnDark: "#E8EFF6",
  gold: "#EB980A",
  white: "#FFFFFF",
} as const;
