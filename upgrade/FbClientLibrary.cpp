/*
 * Builds the operator's message for a missing client: a fixed explanation, then each place tried
 * on its own CRLF line, then what to install or copy.
 */
#include "upgrade/FbClientLibrary.h"

namespace velm {

std::string missingFbClientText(const FbClientSearch& search) {
    std::string text =
        "O cliente do Firebird (fbclient.dll) n\xE3o foi encontrado; sem ele os bancos de "
        "dados n\xE3o podem ser atualizados. Procurado em:";
    for (const std::string& line : search.looked) text += "\r\n" + line;
    text +=
        "\r\nInstale o cliente do Firebird (64 bits) ou copie o fbclient.dll da "
        "instala\xE7\xE3o do Firebird para a pasta do VelmUpdate.";
    return text;
}

}  // namespace velm
