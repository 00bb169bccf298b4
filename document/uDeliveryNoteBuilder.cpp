#include "document/uDeliveryNoteBuilder.h"

#include "document/uXMLDeliveryNote.h"
#include "document/uXMLDeliveryNote503.h"

namespace upd {

std::unique_ptr<TDeliveryNoteBuilder> NewDeliveryNoteBuilder(TDocumentFormat aFormat,
                                                             const std::u16string& aFileName) {
  if (aFormat == df503) return std::make_unique<TXMLDeliveryNote503>(aFileName);
  return std::make_unique<TXMLDeliveryNote>(aFileName);
}

const char* SchemaFileName(TDocumentFormat aFormat) {
  return aFormat == df503 ? TSchemaCheck::kSchema503FileName : TSchemaCheck::kSchemaFileName;
}

}  // namespace upd
