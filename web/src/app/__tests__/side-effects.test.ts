// @vitest-environment node
// The production bundle keeps a module's top-level statements only when the
// module is declared with side effects (vite.config.ts): the development
// server runs every module it imports. The two agree only while the
// declaration names exactly the modules that do something when imported.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { SIDE_EFFECT_MODULES } from "../../../side-effect-modules";

const WEB = fileURLToPath(new URL("../../..", import.meta.url));

// Declarations, imports and exports only declare; a variable's initializer is
// taken as pure, as the bundler takes it.
const declares = (statement: ts.Statement) =>
  ts.isImportDeclaration(statement) ||
  ts.isExportDeclaration(statement) ||
  ts.isExportAssignment(statement) ||
  ts.isFunctionDeclaration(statement) ||
  ts.isClassDeclaration(statement) ||
  ts.isInterfaceDeclaration(statement) ||
  ts.isTypeAliasDeclaration(statement) ||
  ts.isEnumDeclaration(statement) ||
  ts.isModuleDeclaration(statement) ||
  ts.isVariableStatement(statement) ||
  ts.isEmptyStatement(statement);

function topLevelEffects(file: string, text: string): string[] {
  const kind = file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, kind);
  return source.statements.filter((statement) => !declares(statement)).map((statement) => statement.getText(source));
}

function modulesWithEffects(dir: string): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== "__tests__") found.push(...modulesWithEffects(path));
    } else if (/\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts")) {
      if (topLevelEffects(path, readFileSync(path, "utf8")).length > 0) found.push(relative(WEB, path));
    }
  }
  return found;
}

describe("the modules declared with side effects", () => {
  it("are exactly those that do something when imported", () => {
    expect(modulesWithEffects(join(WEB, "src")).sort()).toEqual([...SIDE_EFFECT_MODULES].sort());
  });

  it.each([
    ["a registration", "registerFeature();", true],
    ["a subscription", "onChange((x) => {\n  use(x);\n});", true],
    ["an assignment", "window.x = 1;", true],
    ["a conditional start", "if (ready) start();", true],
    ["declarations only", 'import { a } from "./a";\nexport const b = make(a);\nexport function c() {}\ntype D = 1;', false],
  ])("tells %s", (_label, text, effect) => {
    expect(topLevelEffects("module.ts", text).length > 0).toBe(effect);
  });
});
