// Reads every cell of a workbook with Apache POI's HSSF reader: the other comparison point of
// the benchmarks. Prints the number of non-empty cells.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiRead {
  public static void main(String[] args) throws Exception {
    long count = 0;
    try (FileInputStream in = new FileInputStream(args[0]); HSSFWorkbook book = new HSSFWorkbook(in)) {
      for (Sheet sheet : book) {
        for (Row row : sheet) {
          for (Cell cell : row) {
            CellType t = cell.getCellType();
            if (t == CellType.NUMERIC) { cell.getNumericCellValue(); count++; }
            else if (t == CellType.STRING) { if (!cell.getStringCellValue().isEmpty()) count++; }
            else if (t == CellType.BOOLEAN) { cell.getBooleanCellValue(); count++; }
            else if (t == CellType.FORMULA) { count++; }
          }
        }
      }
    }
    System.out.println(count);
  }
}
