import { render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { authStore } from "@/shared/session";
import { AccountMenu } from "../account-menu";

afterEach(() => authStore.setState({ user: null, isAuthenticated: false }));

it.each([
  { name: "just after sign-in, before the profile", user: { id: "u1", email: "claire@exemple.fr" }, lines: ["claire@exemple.fr"] },
  {
    name: "with the profile's names",
    user: { id: "u1", email: "claire@exemple.fr", firstName: "Claire", lastName: "Roy" },
    lines: ["Claire Roy", "claire@exemple.fr"],
  },
])("the signed-in account, $name, shows each text once", ({ user, lines }) => {
  authStore.setState({ user, isAuthenticated: true });
  const { container } = render(<AccountMenu collapsed={false} onStartAuth={() => undefined} />);
  expect([...container.querySelectorAll("p")].map((line) => line.textContent)).toEqual(lines);
});
