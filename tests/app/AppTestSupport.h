#pragma once
// Shared pieces of the application tests: a user interface that records what the run asks of it,
// the delivery-note form held in memory (placed by the form layout), and path look-ups on written
// XML files.

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "app/RunUI.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "prepare/uDM.h"
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "workbook/XLSWorkbook.h"

namespace upd::test {

// The tax service's schemas as the program ships them (schema/ of the source tree).
// A problem the program found itself at a place of the document, with no text yet.
inline TSchemaProblem ProblemAt(const std::u16string& APath, const std::u16string& AAttribute) {
  TSchemaProblem P;
  P.ElementPath = APath;
  P.Attribute = AAttribute;
  return P;
}

inline std::string ShippedSchema(const char* AFileName = TSchemaCheck::kSchemaFileName) {
  return std::string(UPD_SOURCE_DIR) + "/schema/" + AFileName;
}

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

// The cell of a form field (a goods field: of item AItem), as the form layout places it.
inline TCell* FieldCellOf(TWorkbook& W, TFormFieldId AId, int AItem = 1) {
  const TFormField& F = FormField(AId);
  return W.Sheets()->GetSheet(F.Sheet)->Cells()->GetCell(static_cast<uint16_t>(FieldRow(F, AItem)),
                                                        static_cast<uint16_t>(F.Col));
}
inline void SetField(TWorkbook& W, TFormFieldId AId, const Variant& AValue, int AItem = 1) {
  FieldCellOf(W, AId, AItem)->SetValue(AValue);
}

// One goods item as the goods sheet holds it; empty values are left out.
struct TFormGoodsRow {
  Variant Number, Code, Name, Unit, UnitCode, Amount, Price, Country, Declaration, PriceWithoutTax, TaxValue,
      PriceWithTax;
};

// The delivery-note form with a legal-entity seller, an entrepreneur buyer and a legal-entity
// signer, every value in the cell the form layout gives it.
inline void FillHeader(TWorkbook& W) {
  using F = TFormFieldId;
  const std::pair<F, Variant> Values[] = {
      {F::SenderId, u"2ZX-SENDER"},
      {F::ReciverId, u"2ZZ-RECEIVER"},
      {F::OperatorName, u"ООО \"Оператор Пример\""},
      {F::OperatorITN, u"7689005177"},
      {F::OperatorId, u"2ZZ"},
      {F::SenderName, u"ООО \"Ромашка\""},
      {F::CurrencyName, u"Российский рубль"},
      {F::CurrencyCode, u"643"},
      {F::DeliveryNoteNumber, u"125"},
      {F::DeliveryNoteDate, Variant::FromDate(43851)},
      // Seller, a legal entity.
      {F::SalerFirmName, u"ООО \"Ромашка\""},
      {F::SalerITN, u"7789012347"},
      {F::SalerRegistrationReasonCode, u"778901001"},
      {F::SalerAddrIndex, u"101000"},
      {F::SalerAddrRegionCode, u"77"},
      {F::SalerAddrCity, u"Москва"},
      {F::SalerAddrStreet, u"Примерная"},
      {F::SalerAddrHouse, u"19"},
      {F::SalerAddrApartament, u"5"},
      {F::SalerContactPhone, u"+7 495 000-00-01"},
      {F::SalerContactEMail, u"info@romashka.example"},
      {F::SalerBankAccount, u"40702810600000004321"},
      {F::SalerBankName, u"АО Банк Пример"},
      {F::SalerBankIdCode, u"044599987"},
      {F::SalerBankCorrAcc, u"30101810600000000987"},
      // Buyer, an individual entrepreneur.
      {F::BuyerITN, u"788901234506"},
      {F::BuyerStateRegistration, u"77 №012345678 от 01.02.2015"},
      {F::BuyerSurname, u"Иванов"},
      {F::BuyerName, u"Пётр"},
      {F::BuyerPatrName, u"Сергеевич"},
      {F::BuyerAddrIndex, u"190000"},
      {F::BuyerAddrRegionCode, u"78"},
      {F::BuyerAddrCity, u"Санкт-Петербург"},
      {F::BuyerAddrStreet, u"Образцовый проспект"},
      {F::BuyerAddrHouse, u"28"},
      {F::BuyerContactPhone, u"+7 812 000-00-02"},
      // Signer.
      {F::SignerKind, 3.0},
      {F::SignerFirmName, u"ООО \"Ромашка\""},
      {F::SignerITN, u"7789012347"},
      {F::SignerJob, u"Генеральный директор"},
      {F::SignerAuthority, u"1"},
      {F::SignerStatus, u"1"},
      {F::SignerAuthorityBasis, u"Должностные обязанности"},
      {F::SignerSurname, u"Смирнова"},
      {F::SignerName, u"Анна"},
      {F::SignerPatrName, u"Викторовна"},
  };
  for (const auto& [Id, Value] : Values) SetField(W, Id, Value);
}

inline void SetGoodsRow(TWorkbook& W, int AItem, const TFormGoodsRow& R) {
  using F = TFormFieldId;
  const std::pair<F, const Variant*> Cols[] = {
      {F::GoodsNumber, &R.Number},         {F::GoodsCode, &R.Code},       {F::GoodsName, &R.Name},
      {F::GoodsUnit, &R.Unit},             {F::GoodsUnitCode, &R.UnitCode}, {F::GoodsAmount, &R.Amount},
      {F::GoodsPrice, &R.Price},           {F::GoodsCountry, &R.Country}, {F::GoodsDeclaration, &R.Declaration},
      {F::GoodsPriceWithoutTax, &R.PriceWithoutTax}, {F::GoodsTaxValue, &R.TaxValue},
      {F::GoodsPriceWithTax, &R.PriceWithTax},
  };
  for (const auto& [Id, Value] : Cols)
    if (!Value->IsEmpty()) SetField(W, Id, *Value, AItem);
}

inline TFormGoodsRow Good(int N, const char16_t* Country, const char16_t* Declaration, double Without, double With) {
  TFormGoodsRow R;
  R.Number = static_cast<double>(N);
  R.Code = u"00-00" + IntToStr(N);
  R.Name = u"Товар " + IntToStr(N);
  R.Unit = u"шт";
  R.UnitCode = u"796";
  R.Amount = 2.0;
  R.Price = Without / 2;
  R.Country = Country;
  R.Declaration = Declaration;
  R.PriceWithoutTax = Without;
  R.TaxValue = u"20%";
  R.PriceWithTax = With;
  return R;
}

// A complete form: the header above and the given goods as items 1, 2, 3...
inline std::unique_ptr<TWorkbook> MakeForm(const std::vector<TFormGoodsRow>& AGoods) {
  auto W = std::make_unique<TWorkbook>(2);
  FillHeader(*W);
  for (size_t I = 0; I < AGoods.size(); ++I) SetGoodsRow(*W, static_cast<int>(I + 1), AGoods[I]);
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

// The document stage over forms held in memory, run on 21 January 2020 at 20:38:14 under Russian
// settings, writing into a folder of the test's own.
class TStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings() = TFormatSettings::Russian();
    SetClockForTesting([] { return EncodeDate(2020, 1, 21) + EncodeTime(20, 38, 14, 0); });
    UI.Folder = Out.U16();
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  TRunResult RunStage(TWorkbook& W) {
    std::unique_ptr<TDeliveryNoteBuilder> Note;
    return RunDocumentStage(W, Note, UI, Options);
  }
  // Runs the stage; returns the written file (empty path when none).
  std::filesystem::path Run(TWorkbook& W) {
    const std::u16string File = RunStage(W).OutputFile;
    return File.empty() ? std::filesystem::path() : std::filesystem::path(Utf16ToUtf8(File));
  }
  std::vector<std::u16string> Log() const { return UI.Messages_(); }
  bool Logged(const std::u16string& AText) const {
    for (const auto& L : Log())
      if (L == AText) return true;
    return false;
  }

  TTempFolder Out;
  // No schema unless a test names one: the check is the schema tests' business. Format 5.01,
  // whose documents the stage tests and their expected files were written for, unless a test
  // names 5.03.
  TRunOptions Options = [] {
    TRunOptions O;
    O.SchemaOff = true;
    O.Format = df501;
    return O;
  }();
  TRecordingUI UI;
};

}  // namespace upd::test
