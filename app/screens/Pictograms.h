// The pictures the layouts draw for themselves: icons for the categories, contact lines, links
// and loading stages, the busy spinner, the no-image picture and a few placeholders. Each is
// drawn once, on first use, and shared by every screen that shows it.
#pragma once

#include "engine/media/Picture.h"

namespace guida::screens {

enum class Glyph {
    // categories
    Notizie, Mangiare, Shop, Sport, Servizi, Prodotti, Eventi,
    // contact lines
    Luogo, Telefono, Cellulare, Facebook, Instagram, SitoWeb, Email,
    // home links
    Comune, Turismo, Meteo,
    // loading stages
    Struttura, Galleria, Collegamenti,
    // controls and notices
    Avanti, Indietro, Casa, Chiudi, Mappa, Pdf, Offline, Stemma, Lingue, Scarica, Ferma, Cerca,
    // dates, hours, places, favourites, sharing
    Stella, StellaVuota, Condividi, Indicazioni, Orologio,
};

// White on transparent, 128 x 128: the ImageView's colour tints it.
engine::PicturePtr pictogram(Glyph glyph);
// Twelve dots fading round a circle, white: turned in 30-degree steps it seems to spin.
engine::PicturePtr spinner_picture();
// Grey with a crossed frame: what a picture that could not be had shows.
engine::PicturePtr no_image_picture();
// What a slide shows before its picture arrives.
engine::PicturePtr slide_placeholder();
// What a list entry's icon shows when its card or list has none.
engine::PicturePtr icon_placeholder();
// A vertical shade from clear to dark, stretched under the text and pins laid over photos.
engine::PicturePtr shade_picture();
// The loading screen's backdrop: an evening sky over hills and cypresses, portrait.
engine::PicturePtr loading_backdrop();

}
