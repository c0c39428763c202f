// ESLint over the page's script: each file of src/mesh/page/ alone, and the
// script that a page of vorn-mesh carries, its files joined; and over the
// scripts of these tests.
//
//   node tests/browser/lint.js PAGE.html
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { ESLint } = require('eslint');

const root = path.resolve(__dirname, '..', '..');

(async () => {
  // The page's own script is its one <script> without a type (the other is
  // the data, type application/json).
  const html = fs.readFileSync(process.argv[2], 'utf8');
  const joined = /<script>([\s\S]*?)<\/script>/.exec(html);
  if (!joined) throw new Error(`${process.argv[2]}: no script of the page's own`);
  // Joined, every name must be defined by a file or by the browser: the
  // files' /* global */ and /* exported */ comments are blanked out.
  const script = joined[1].replace(/\/\*\s*(?:global|exported)\s[^*]*\*\//g, (c) => ' '.repeat(c.length));
  const eslint = new ESLint({ cwd: root, overrideConfigFile: path.join(__dirname, 'eslint.config.js') });
  const results = [...await eslint.lintFiles(['src/mesh/page/page_*.js', 'tests/browser/*.js']),
                   ...await eslint.lintText(script, { filePath: path.join(root, 'joined-page-script.js') })];
  const report = (await eslint.loadFormatter('stylish')).format(results);
  if (report) console.log(report);
  const problems = results.reduce((n, r) => n + r.errorCount + r.warningCount, 0);
  console.log(`ESLint: ${results.length} scripts, ${problems} problems`);
  process.exit(problems ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
