import { BRAND_COLORS } from "./brand-colors";
import { mergeClasses } from "./merge-classes";

// The wordmark is text so that it stays sharp at any size and needs no picture.
const MAKER_LEAD = "Vel";
const MAKER_BOXED = "karo";

export interface BrandLogoProps {
  mode?: "light" | "dark";
  size?: number;
  className?: string;
  product?: string;
}

export function BrandLogo({ mode = "light", size = 48, className, product = "Tolvek" }: BrandLogoProps) {
  return (
    <span
      className={mergeClasses("inline-flex items-baseline whitespace-nowrap leading-none", className)}
      style={{ fontFamily: '"Noto Serif", serif', letterSpacing: "-0.02em" }}
      aria-label={product ? `Velkaro ${product}` : "Velkaro"}
      data-testid="brand-logo"
    >
      <span style={{ fontWeight: 500, fontSize: size, color: mode === "dark" ? BRAND_COLORS.inkOnDark : BRAND_COLORS.ink }}>
        {MAKER_LEAD}
      </span>
      <span
        style={{
          fontWeight: 700,
          fontSize: 0.95 * size,
          color: BRAND_COLORS.white,
          background: BRAND_COLORS.primaryBlue,
          borderRadius: 0.47 * size,
          padding: `${0.32 * size}px ${0.26 * size}px`,
          marginLeft: 0.21 * size,
        }}
      >
        {MAKER_BOXED}
      </span>
      {product ? (
        <span
          style={{
            fontWeight: 500,
            fontStyle: "italic",
            fontSize: 0.95 * size,
            color: BRAND_COLORS.gold,
            marginLeft: 0.28 * size,
          }}
        >
          {product}
        </span>
      ) : null}
    </span>
  );
}
