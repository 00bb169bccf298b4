#pragma once
// Shared pieces of the application tests: a user interface that records what the run asks of it,
// the delivery-note form held in memory, and XPath look-ups on written XML files.

#include <libxml/parser.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/RunUI.h"
#include "platform/CodePage.h"
#include "workbook/XLSWorkbook.h"

namespace upd::test {

class TRecordingUI : public IRunUI {
 public:
  std::vector<std::u16string> Lines;
  std::vector<std::u16string> Messages;
  std::vector<std::u16string> Errors;
  std::vector<double> Progress;
  std::u16string Folder;
  bool CancelFolder = false;
  int FolderRequests = 0;

  void AppendLogLine(const std::u16string& ALine) override { Lines.push_back(ALine); }
  std::u16string LogText() const override {
    std::u16string T;
    for (const auto& L : Lines) T += L + u"\r\n";
    return T;
  }
  bool ChooseOutputFolder(std::u16string& AFolder) override {
    ++FolderRequests;
    if (CancelFolder) return false;
    AFolder = Folder;
    return true;
  }
  void ShowMessage(const std::u16string& AText) override { Messages.push_back(AText); }
  void ShowUncaughtError(const std::u16string& AText) override { Errors.push_back(AText); }
  void ReportProgress(double ARate) override { Progress.push_back(ARate); }

  // The message part of each run log line ("[date time]: message").
  std::vector<std::u16string> Messages_() const {
    std::vector<std::u16string> Out;
    for (const auto& L : Lines) {
      auto P = L.find(u"]: ");
      Out.push_back(P == std::u16string::npos ? L : L.substr(P + 3));
    }
    return Out;
  }
};

// One goods row of the goods sheet, columns A..M (L is not read by the program).
struct TGoodsRow {
  Variant A, B, C, D, E, F, G, H, I, J, K, L, M;
};

// The delivery-note form with a legal-entity seller, an entrepreneur buyer and a legal-entity
// signer; every value in column D of the header sheet, goods from row 4 of the goods sheet.
inline void FillHeader(TSheet& H) {
  auto Set = [&](int Row, Variant V) { H.Cells()->GetCell(static_cast<uint16_t>(Row), 3)->SetValue(V); };
  Set(2, u"2AL-SENDER");
  Set(4, u"2BE-RECEIVER");
  Set(8, u"ООО \"Компания Тензор\"");
  Set(10, u"7605016030");
  Set(12, u"2BE");
  Set(15, u"ООО \"Ромашка\"");
  Set(17, u"Российский рубль");
  Set(19, u"643");
  Set(21, u"125");
  Set(23, Variant::FromDate(43851));
  // Seller, a legal entity.
  Set(26, u"ООО \"Ромашка\"");
  Set(28, u"7707083893");
  Set(32, u"773601001");
  Set(44, u"117997");
  Set(46, u"77");
  Set(50, u"Москва");
  Set(54, u"Вавилова");
  Set(56, u"19");
  Set(60, u"5");
  Set(64, u"+7 495 500-55-50");
  Set(66, u"info@romashka.example");
  Set(70, u"40702810938000000001");
  Set(72, u"ПАО Сбербанк");
  Set(74, u"044525225");
  Set(76, u"30101810400000000225");
  // Buyer, an individual entrepreneur (seller rows + 54).
  Set(82, u"500100732259");
  Set(84, u"77 №012345678 от 01.02.2015");
  Set(90, u"Иванов");
  Set(92, u"Пётр");
  Set(94, u"Сергеевич");
  Set(98, u"190000");
  Set(100, u"78");
  Set(104, u"Санкт-Петербург");
  Set(108, u"Невский проспект");
  Set(110, u"28");
  Set(118, u"+7 812 123-45-67");
  // Signer.
  Set(134, 3.0);
  Set(136, u"ООО \"Ромашка\"");
  Set(138, u"7707083893");
  Set(144, u"Генеральный директор");
  Set(146, u"1");
  Set(148, u"1");
  Set(150, u"Должностные обязанности");
  Set(154, u"Смирнова");
  Set(156, u"Анна");
  Set(158, u"Викторовна");
}

inline void SetGoodsRow(TSheet& G, int ARow, const TGoodsRow& R) {
  const Variant* Cols[] = {&R.A, &R.B, &R.C, &R.D, &R.E, &R.F, &R.G, &R.H, &R.I, &R.J, &R.K, &R.L, &R.M};
  for (int C = 0; C < 13; ++C)
    if (!Cols[C]->IsEmpty()) G.Cells()->GetCell(static_cast<uint16_t>(ARow), static_cast<uint16_t>(C))->SetValue(*Cols[C]);
}

inline TGoodsRow Good(int N, const char16_t* Country, const char16_t* Declaration, double Without, double With) {
  TGoodsRow R;
  R.A = static_cast<double>(N);
  R.B = u"00-00" + IntToStr(N);
  R.C = u"Товар " + IntToStr(N);
  R.D = u"шт";
  R.E = u"796";
  R.F = 2.0;
  R.G = Without / 2;
  R.H = Country;
  R.I = Declaration;
  R.J = Without;
  R.K = u"20%";
  R.M = With;
  return R;
}

// A complete form: the header above and the given goods rows from row 4 (row index 3).
inline std::unique_ptr<TWorkbook> MakeForm(const std::vector<TGoodsRow>& AGoods) {
  auto W = std::make_unique<TWorkbook>(2);
  FillHeader(*W->Sheets()->GetSheet(0));
  for (size_t I = 0; I < AGoods.size(); ++I) SetGoodsRow(*W->Sheets()->GetSheet(1), static_cast<int>(3 + I), AGoods[I]);
  return W;
}

// A written XML file, read back with libxml2, queried by simple paths: "/A/B[2]/C" selects
// elements (the n-th of a name with [n]), a last step "@x" an attribute. (libxml2's XPath parser
// refuses the Cyrillic names of this format, so the walk is done here.)
class TXmlFile {
 public:
  explicit TXmlFile(const std::filesystem::path& APath) : FDoc(xmlReadFile(APath.c_str(), nullptr, XML_PARSE_NONET)) {}
  ~TXmlFile() {
    if (FDoc) xmlFreeDoc(FDoc);
  }
  bool Ok() const { return FDoc != nullptr; }
  xmlDocPtr Doc() const { return FDoc; }
  // How many elements or attributes the path selects.
  int Count(const std::string& APath) const {
    std::vector<std::string> Values;
    return static_cast<int>(Select(APath, Values));
  }
  // The text of the first selected attribute or element; empty when nothing is selected.
  std::string Str(const std::string& APath) const {
    std::vector<std::string> Values;
    Select(APath, Values);
    return Values.empty() ? std::string() : Values.front();
  }

 private:
  size_t Select(const std::string& APath, std::vector<std::string>& AValues) const {
    if (!FDoc) return 0;
    std::vector<std::string> Steps;
    for (size_t P = 1; P <= APath.size();) {
      size_t Q = APath.find('/', P);
      if (Q == std::string::npos) Q = APath.size();
      Steps.push_back(APath.substr(P, Q - P));
      P = Q + 1;
    }
    std::vector<xmlNode*> Current{reinterpret_cast<xmlNode*>(FDoc)};
    for (const auto& Step : Steps) {
      if (!Step.empty() && Step[0] == '@') {
        for (xmlNode* N : Current) {
          xmlChar* V = xmlGetProp(N, reinterpret_cast<const xmlChar*>(Step.c_str() + 1));
          if (V) {
            AValues.emplace_back(reinterpret_cast<const char*>(V));
            xmlFree(V);
          }
        }
        return AValues.size();
      }
      std::string Name = Step;
      int Index = 0;
      if (size_t B = Step.find('['); B != std::string::npos) {
        Name = Step.substr(0, B);
        Index = std::stoi(Step.substr(B + 1));
      }
      std::vector<xmlNode*> Next;
      for (xmlNode* N : Current) {
        int Seen = 0;
        for (xmlNode* C = N->children; C; C = C->next) {
          if (C->type != XML_ELEMENT_NODE || Name != reinterpret_cast<const char*>(C->name)) continue;
          ++Seen;
          if (Index == 0 || Seen == Index) Next.push_back(C);
        }
      }
      Current = std::move(Next);
    }
    for (xmlNode* N : Current) {
      xmlChar* T = xmlNodeGetContent(N);
      AValues.emplace_back(T ? reinterpret_cast<const char*>(T) : "");
      if (T) xmlFree(T);
    }
    return AValues.size();
  }

  xmlDocPtr FDoc;
};

// A fresh, empty folder for one test, removed afterwards.
class TTempFolder {
 public:
  TTempFolder() {
    std::string Tmpl = (std::filesystem::temp_directory_path() / "upd-test-XXXXXX").string();
    FPath = mkdtemp(Tmpl.data());
  }
  ~TTempFolder() {
    std::error_code Ec;
    std::filesystem::remove_all(FPath, Ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::u16string U16() const { return Utf8ToUtf16(FPath.string()); }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> Out;
    for (const auto& E : std::filesystem::directory_iterator(FPath)) Out.push_back(E.path());
    return Out;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace upd::test
