// Reads every cell of an .xlsx workbook with SheetJS (the npm package "xlsx"), as a reader
// would: a comparison point of the benchmarks. Prints the number of non-empty cells.
// compare.sh installs the package into bench/data/node and sets NODE_PATH to it.
const XLSX = require("xlsx");

const book = XLSX.readFile(process.argv[2]);
let count = 0;
for (const name of book.SheetNames) {
  const sheet = book.Sheets[name];
  for (const key in sheet) {
    if (key[0] === "!") continue;
    const v = sheet[key].v;
    if (v !== undefined && v !== null && v !== "") count++;
  }
}
console.log(count);
