// The app's own words: messages and control names that the app needs beyond the captions the
// screens had from the start (feedback band, "Riprova", words for the screen reader, ...). Each
// is an interface text at a fixed position after the demo document's original entries, read in
// the chosen language like every caption; where the municipality's document has no entry at that
// position, the built-in Italian text below is used.
//
// Adding a word: append one constant here with the next position, list it in `all`, and append
// an entry with the same identifier and Italian text at the end of the demo's interface-text
// documents (content/demo/1 and content/demo/2). Existing positions never move.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace guida {

struct AppText {
    int position;            // in the interface-text document, from 1
    std::string_view id;     // the entry's identifier in the demo document
    std::string_view italian; // used when the document has no entry at `position`
};

namespace app_texts {
// Feedback band and start-up.
inline constexpr AppText LinkNotOpened { 30, "TXT_LINK_NON_APERTO", "Impossibile aprire il collegamento" };
inline constexpr AppText MapNotAvailable { 31, "TXT_MAPPA_NON_DISPONIBILE", "Mappa non disponibile" };
inline constexpr AppText Retry { 32, "BTN_RIPROVA", "Riprova" };
inline constexpr AppText SavedContent { 33, "TXT_CONTENUTI_SALVATI", "Contenuti salvati il {1}" };
inline constexpr AppText OpenInBrowser { 34, "BTN_APRI_BROWSER", "Apri nel browser" };
inline constexpr AppText WebPage { 35, "TXT_PAGINA_WEB", "Pagina web" };

// The whole guide offline.
inline constexpr AppText OfflineButton { 36, "BTN_GUIDA_OFFLINE", "Guida offline" };
inline constexpr AppText OfflineStop { 37, "BTN_INTERROMPI", "Interrompi" };
inline constexpr AppText OfflineEstimating { 38, "TXT_OFFLINE_STIMA", "Calcolo dei file da scaricare…" };
inline constexpr AppText OfflineProgress { 39, "TXT_OFFLINE_PROGRESSO", "{1} di {2} file, {3} su {4}" };
inline constexpr AppText OfflineComplete { 40, "TXT_OFFLINE_COMPLETA", "Guida completa offline dal {1}" };
inline constexpr AppText OfflineNotFetched { 41, "TXT_OFFLINE_MANCANTI", "{1} file non scaricati" };
inline constexpr AppText OfflineNoRoom { 42, "TXT_OFFLINE_SPAZIO", "Spazio insufficiente: servono {1}, liberi {2}" };
inline constexpr AppText OfflineDiskFull { 43, "TXT_OFFLINE_DISCO_PIENO", "Memoria piena: scaricamento interrotto" };
// Search.
inline constexpr AppText SearchField { 44, "TXT_CERCA", "Cerca" };
inline constexpr AppText SearchTitle { 45, "TXT_CERCA_TITOLO", "Cerca: {1}" };
inline constexpr AppText NoResults { 46, "TXT_NESSUN_RISULTATO", "Nessun risultato" };
inline constexpr AppText MoreResults { 47, "TXT_ALTRI_RISULTATI", "Altri {1} risultati: aggiungi una parola" };

// Accessibility: descriptions, control names, the screen reader's words.
inline constexpr AppText PhotoOf { 48, "TXT_FOTO_DI", "Foto {1} di {2}" };
inline constexpr AppText LogoOf { 49, "TXT_LOGO_DI", "Logo: {1}" };
inline constexpr AppText MapOf { 50, "TXT_MAPPA_DI", "Mappa: {1}" };
inline constexpr AppText LoadingPercent { 51, "TXT_CARICAMENTO_PERCENTUALE", "Caricamento {1}%" };
inline constexpr AppText NextPicture { 52, "BTN_IMMAGINE_SUCCESSIVA", "Immagine successiva" };
inline constexpr AppText PreviousPicture { 53, "BTN_IMMAGINE_PRECEDENTE", "Immagine precedente" };
inline constexpr AppText CloseLanguages { 54, "BTN_CHIUDI_LINGUE", "Chiudi la scelta della lingua" };
inline constexpr AppText Accessibility { 55, "BTN_ACCESSIBILITA", "Accessibilità" };
inline constexpr AppText ScreenReader { 56, "BTN_LETTORE_SCHERMO", "Lettore schermo" };
inline constexpr AppText ScreenReaderOn { 57, "TXT_LETTORE_ATTIVO", "Lettore schermo attivo" };
inline constexpr AppText ScreenReaderOff { 58, "TXT_LETTORE_DISATTIVO", "Lettore schermo disattivato" };
inline constexpr AppText RoleButton { 59, "TXT_RUOLO_PULSANTE", "pulsante" };
inline constexpr AppText RoleImage { 60, "TXT_RUOLO_IMMAGINE", "immagine" };
inline constexpr AppText RoleHeading { 61, "TXT_RUOLO_INTESTAZIONE", "intestazione" };
inline constexpr AppText RoleProgressBar { 62, "TXT_RUOLO_AVANZAMENTO", "barra di avanzamento" };
inline constexpr AppText ScreenReaderSwitchOn { 63, "TXT_ATTIVA", "attivo" };
inline constexpr AppText ScreenReaderSwitchOff { 64, "TXT_DISATTIVA", "disattivato" };
inline constexpr AppText TextSize { 65, "BTN_DIMENSIONE_TESTO", "Dimensione del testo" };

// The home, search and the screen reader.
inline constexpr AppText OfflineNotFetchedOne { 66, "TXT_OFFLINE_MANCANTE", "{1} file non scaricato" };
inline constexpr AppText Selected { 67, "TXT_SELEZIONATO", "selezionato" };
inline constexpr AppText ResultCount { 68, "TXT_RISULTATI", "{1} risultati" };
inline constexpr AppText ResultCountOne { 69, "TXT_RISULTATO", "1 risultato" };

// Start-up again, refreshing, the map's reasons, the map's sheet.
inline constexpr AppText Trying { 70, "TXT_NUOVO_TENTATIVO", "Nuovo tentativo in corso…" };
inline constexpr AppText StillNoConnection { 71, "TXT_ANCORA_SENZA_CONNESSIONE", "Ancora nessuna connessione: riprova tra poco" };
inline constexpr AppText Refresh { 72, "BTN_AGGIORNA", "Aggiorna" };
inline constexpr AppText ServiceNotAnswering { 73, "TXT_SERVIZIO_NON_RISPONDE", "Il servizio non risponde: restano i contenuti salvati" };
inline constexpr AppText MapNeverDownloaded { 74, "TXT_MAPPA_NON_SCARICATA", "Mappa non disponibile: non è stata scaricata e ora manca la connessione. Riprova quando sei online." };
inline constexpr AppText MapNotSent { 75, "TXT_MAPPA_NON_ARRIVATA", "Mappa non disponibile: il servizio non l’ha inviata. Riprova più tardi." };
inline constexpr AppText Details { 76, "BTN_INFORMAZIONI", "Informazioni" };

// Dates, opening hours, directions, favourites and sharing.
inline constexpr AppText Today { 77, "TXT_OGGI", "Oggi" };
inline constexpr AppText ThisWeek { 78, "TXT_QUESTA_SETTIMANA", "Questa settimana" };
inline constexpr AppText Later { 79, "TXT_PIU_AVANTI", "Più avanti" };
inline constexpr AppText Past { 80, "TXT_GIA_PASSATI", "Già passati" };
inline constexpr AppText OpenClosesAt { 81, "TXT_APERTO_CHIUDE", "Aperto ora · chiude alle {1}" };
inline constexpr AppText ClosedOpensAt { 82, "TXT_CHIUSO_APRE_OGGI", "Chiuso · apre alle {1}" };
inline constexpr AppText ClosedOpensTomorrow { 83, "TXT_CHIUSO_APRE_DOMANI", "Chiuso · apre domani alle {1}" };
inline constexpr AppText ClosedOpensOn { 84, "TXT_CHIUSO_APRE_GIORNO", "Chiuso · apre {1} alle {2}" };
inline constexpr AppText ClosedOpensDate { 85, "TXT_CHIUSO_APRE_DATA", "Chiuso · apre il {1} alle {2}" };
inline constexpr AppText AlwaysOpen { 86, "TXT_SEMPRE_APERTO", "Aperto 24 ore su 24" };
inline constexpr AppText Open { 87, "TXT_APERTO", "Aperto" };
inline constexpr AppText Closed { 88, "TXT_CHIUSO", "Chiuso" };
inline constexpr AppText WeekHours { 89, "BTN_ORARI_SETTIMANA", "Orari della settimana" };
inline constexpr AppText Hours { 90, "TXT_ORARI", "Orari" };
inline constexpr AppText ClosedDay { 91, "TXT_GIORNO_CHIUSO", "chiuso" };
inline constexpr AppText Holiday { 92, "TXT_FESTIVO", "festivo" };
inline constexpr AppText Directions { 93, "BTN_INDICAZIONI", "Indicazioni" };
inline constexpr AppText AddFavourite { 94, "BTN_AGGIUNGI_PREFERITI", "Aggiungi ai preferiti" };
inline constexpr AppText InFavourites { 95, "BTN_NEI_PREFERITI", "Nei preferiti" };
inline constexpr AppText Share { 96, "BTN_CONDIVIDI", "Condividi" };
inline constexpr AppText LinkCopied { 97, "TXT_LINK_COPIATO", "Link copiato" };
inline constexpr AppText LinkNotCopied { 98, "TXT_LINK_NON_COPIATO", "Impossibile copiare il link" };
inline constexpr AppText Favourites { 99, "BTN_PREFERITI", "Preferiti" };
inline constexpr AppText NoFavourites { 100, "TXT_NESSUN_PREFERITO", "Nessun preferito: tocca la stella su una scheda per ritrovarla qui" };

// The offline band in the browser.
inline constexpr AppText OfflineRoomLeft { 101, "TXT_OFFLINE_LIBERI", "{1} liberi sul dispositivo" };

// The screen reader.
inline constexpr AppText RoleTextBox { 102, "TXT_RUOLO_CAMPO", "campo di testo" };

inline constexpr AppText all[] = { LinkNotOpened, MapNotAvailable, Retry, SavedContent, OpenInBrowser, WebPage, OfflineButton, OfflineStop, OfflineEstimating, OfflineProgress, OfflineComplete, OfflineNotFetched, OfflineNoRoom, OfflineDiskFull,
    SearchField, SearchTitle, NoResults, MoreResults,
    PhotoOf, LogoOf, MapOf, LoadingPercent, NextPicture, PreviousPicture, CloseLanguages, Accessibility, ScreenReader, ScreenReaderOn, ScreenReaderOff, RoleButton, RoleImage, RoleHeading, RoleProgressBar, ScreenReaderSwitchOn, ScreenReaderSwitchOff, TextSize, OfflineNotFetchedOne, Selected, ResultCount, ResultCountOne,
    Trying, StillNoConnection, Refresh, ServiceNotAnswering, MapNeverDownloaded, MapNotSent, Details,
    Today, ThisWeek, Later, Past, OpenClosesAt, ClosedOpensAt, ClosedOpensTomorrow, ClosedOpensOn, ClosedOpensDate, AlwaysOpen, Open, Closed, WeekHours, Hours, ClosedDay, Holiday, Directions, AddFavourite, InFavourites, Share, LinkCopied, LinkNotCopied, Favourites, NoFavourites,
    OfflineRoomLeft, RoleTextBox };
}

// The word in the chosen language (MANAGER::idLingua), with "{1}", "{2}", ... replaced by
// `values` in order. Before the texts have arrived, or without an entry at the word's position,
// it is the built-in Italian text.
std::string app_text(const AppText& word, std::initializer_list<std::string_view> values = {});

}
