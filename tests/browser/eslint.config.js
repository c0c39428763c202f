// ESLint for the page's script (src/mesh/page/page_*.js): each file alone, as
// a script whose /* global */ comment names the files it takes and whose
// /* exported */ comment names what it gives; and the script the page
// carries, the files joined (tests/browser/lint.js takes it out of a page),
// where every name must be defined by a file or by the browser; and the
// browser tests' own scripts.
'use strict';
const globals = require('globals');

const rules = { 'no-undef': 'error', 'no-unused-vars': ['error', { vars: 'all', args: 'after-used', caughtErrors: 'none' }] };

module.exports = [
  {
    files: ['src/mesh/page/page_*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
    rules
  },
  {
    // The tests themselves: Node scripts whose callbacks of page.evaluate run in the page.
    files: ['tests/browser/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'commonjs',
                       globals: { ...globals.node, ...globals.browser, vornPage: 'readonly' } },
    rules
  },
  {
    files: ['**/joined-page-script.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
    linterOptions: { noInlineConfig: true },
    rules
  }
];
