// The words that fill the slots, the greetings by the hour and the deed phrases.
#include <algorithm>
#include <array>

#include "chatter/chatter.h"

namespace chatter {
namespace {

// ---- slot words: the default list, then the cultures' ----

constexpr std::string_view k_hi_default[] = {"Hello", "Hi", "Hiya", "Hey there", "Hey", "Greetings", "Hello hello", "Ahoy", "Well, hello", "Alright"};
constexpr std::string_view k_hi_1[] = {"Doumo", "Yaa", "Konnichiwa"};
constexpr std::string_view k_hi_2[] = {"Ciao", "Salve", "Yassou"};
constexpr std::string_view k_hi_3[] = {"Hoi", "Hallo", "Hé", "Dag", "Hoi hoi", "Hallo hallo", "Goeiedag"};
constexpr std::string_view k_hi_4[] = {"Bon bini", "Bon bini, dushi"};
constexpr std::string_view k_hi_5[] = {"Hey", "Yo", "How you doin'?", "Hey, buddy", "What's up?"};
constexpr std::string_view k_hi_6[] = {"Howdy", "Well, howdy", "Hey there"};
constexpr std::string_view k_hi_7[] = {"Hej", "Hej hej", "Hallå", "Hei"};
constexpr std::string_view k_hi_8[] = {"Grüß Gott", "Servus", "Grüezi", "Hallo"};
constexpr std::string_view k_go_default[] = {"Come on", "Let's go", "Go go go", "Chop chop", "Get a move on", "Hurry up"};
constexpr std::string_view k_go_1[] = {"Ikuzo", "Hayaku", "Ganbatte"};
constexpr std::string_view k_go_2[] = {"Andiamo", "Dai", "Forza", "Avanti"};
constexpr std::string_view k_go_3[] = {"Kom op", "Hup", "Schiet op", "Hup hup", "Vooruit"};
constexpr std::string_view k_go_4[] = {"Ban", "Ban bai"};
constexpr std::string_view k_go_5[] = {"Let's go", "C'mon", "Move it"};
constexpr std::string_view k_go_6[] = {"Giddy up", "Yeehaw", "Move 'em out", "Let's ride"};
constexpr std::string_view k_go_7[] = {"Kom igen", "Heja", "Kom nu", "Heia"};
constexpr std::string_view k_go_8[] = {"Los", "Los geht's", "Auf geht's", "Hopp hopp"};
constexpr std::string_view k_day_default[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::string_view k_num_default[] = {"three", "four", "five", "seven", "eleven", "twelve", "forty", "a hundred", "six hundred", "two and a half", "nine"};
constexpr std::string_view k_bad_default[] = {"rude", "uncalled for", "unnecessary", "a bit much", "not dorvel", "frankly rude", "extremely rude", "unacceptable", "very rude", "too much", "not on", "out of order"};
constexpr std::string_view k_wow_default[] = {"Wow", "Whoa", "Blimey", "Crikey", "Golly", "Goodness", "Oh my", "Gosh", "Well I never", "Holy moly"};
constexpr std::string_view k_wow_1[] = {"Sugoi", "Uwaa", "Yabai", "Sugee"};
constexpr std::string_view k_wow_2[] = {"Mamma mia", "Madonna", "Che bello", "Opa"};
constexpr std::string_view k_wow_3[] = {"Jeetje", "Tjonge jonge", "Nou nou", "Wauw", "Allemachtig", "Jemig"};
constexpr std::string_view k_wow_4[] = {"Wak esei"};
constexpr std::string_view k_wow_5[] = {"Holy moly", "Get outta here", "No way", "Are you kiddin' me"};
constexpr std::string_view k_wow_6[] = {"Well I'll be", "Yee-haw", "Hot diggity", "Well, butter my biscuit"};
constexpr std::string_view k_wow_7[] = {"Oj", "Oj oj oj", "Jösses", "Uff da", "Nämen"};
constexpr std::string_view k_wow_8[] = {"Donnerwetter", "Na so was", "Ach du lieber Himmel", "Oha", "Wahnsinn"};
constexpr std::string_view k_bye_default[] = {"Bye", "See you", "Cheerio", "Toodles", "Later", "Take care", "Ta-ra", "Bye-bye", "Laters", "So long"};
constexpr std::string_view k_bye_1[] = {"Sayounara", "Ja ne", "Mata ne", "Bai bai"};
constexpr std::string_view k_bye_2[] = {"Ciao", "Arrivederci", "A presto", "Ciao ciao", "Yassou"};
constexpr std::string_view k_bye_3[] = {"Doei", "Doeg", "Dag", "Tot ziens", "Houdoe", "Doei doei", "Tot later", "De groeten"};
constexpr std::string_view k_bye_4[] = {"Ayo", "Te aworo", "Kuida bo", "Pasa un bon dia", "Ayo, dushi"};
constexpr std::string_view k_bye_5[] = {"Later", "Peace", "Take it easy", "See ya"};
constexpr std::string_view k_bye_6[] = {"So long", "Happy trails", "Y'all come back now", "See ya, partner"};
constexpr std::string_view k_bye_7[] = {"Hej då", "Ha det", "Ha det bra", "Vi ses"};
constexpr std::string_view k_bye_8[] = {"Tschüss", "Servus", "Pfiat di", "Auf Wiedersehen", "Bis später"};
constexpr std::string_view k_food_default[] = {"sandwich", "sausage roll", "biscuit", "doughnut", "cheese toastie", "pie", "jacket potato", "fish finger", "cupcake", "scone", "pickled onion", "packet of crisps"};
constexpr std::string_view k_food_1[] = {"onigiri", "takoyaki", "mochi", "bento", "bowl of ramen", "taiyaki", "melon pan"};
constexpr std::string_view k_food_2[] = {"gelato", "pizza slice", "cannoli", "bowl of olives", "souvlaki", "focaccia", "arancino"};
constexpr std::string_view k_food_3[] = {"stroopwafel", "kroket", "bitterbal", "frikandel", "poffertje", "oliebol", "raw herring", "hagelslag sandwich", "pannenkoek", "cheese sandwich"};
constexpr std::string_view k_food_4[] = {"pastechi", "keshi yena", "pan bati", "funchi", "kokada", "bolo pretu", "arepa di pampuna", "stoba"};
constexpr std::string_view k_food_5[] = {"hot dog", "bagel", "pretzel", "pizza slice", "knish", "pastrami sandwich"};
constexpr std::string_view k_food_6[] = {"beef jerky", "bowl of chili", "cornbread", "plate of beans", "biscuit and gravy"};
constexpr std::string_view k_food_7[] = {"cinnamon bun", "meatball", "pickled herring", "crispbread", "salty liquorice", "waffle with brown cheese"};
constexpr std::string_view k_food_8[] = {"pretzel", "bratwurst", "apple strudel", "schnitzel", "sauerkraut", "Black Forest gateau", "Käsespätzle"};
constexpr std::string_view k_name_default[] = {"Gary", "Brenda", "Dave", "Linda", "Kevin", "Sharon", "Barry", "Deborah", "Nigel", "Tracy", "Keith", "Janet", "Clive", "Derek", "Wendy", "Trevor", "Sandra", "Colin", "Doris", "Norman", "Gladys"};
constexpr std::string_view k_name_1[] = {"Tanaka-san", "Sato-san", "Yuki", "Kenji", "Haruto", "Aiko"};
constexpr std::string_view k_name_2[] = {"Giuseppe", "Maria", "Paolo", "Francesca", "Nikos", "Eleni"};
constexpr std::string_view k_name_3[] = {"Henk", "Ingrid", "Kees", "Truus", "Joop", "Annemiek", "Sjaak", "Mieke", "Bram", "Fenna", "Gerrit", "Ria"};
constexpr std::string_view k_name_4[] = {"Ramon", "Marisol", "Nelson", "Glenda", "Shurandy"};
constexpr std::string_view k_name_5[] = {"Vinny", "Tony", "Debbie", "Sal", "Frankie", "Rosa"};
constexpr std::string_view k_name_6[] = {"Earl", "Bobby Jo", "Dolly", "Hank", "Clint", "Lou-Anne"};
constexpr std::string_view k_name_7[] = {"Lars", "Ingrid", "Sven", "Astrid", "Bjørn", "Freya", "Olaf"};
constexpr std::string_view k_name_8[] = {"Hans", "Greta", "Jürgen", "Liesl", "Klaus", "Heidi", "Sepp"};
constexpr std::string_view k_body_default[] = {"knee", "back", "elbow", "neck", "pride", "hip", "nose", "ankle", "shoulder", "everything", "left everything", "dignity", "good knee", "bad knee", "spleen", "eyebrows"};
constexpr std::string_view k_time_default[] = {"on a Tuesday", "at three in the morning", "before breakfast", "on my lunch break", "on my day off", "in broad daylight", "on my birthday", "during my nap", "before my coffee", "on a Sunday", "in the middle of my sandwich", "on bin day"};
constexpr std::string_view k_good_default[] = {"lovely", "splendid", "glorious", "perfectly dorvel", "delightful", "magnificent", "smashing", "gorgeous", "brilliant", "marvellous", "tremendous"};
constexpr std::string_view k_mate_default[] = {"mate", "pal", "buddy", "friend", "chief", "sunshine", "champ", "boss"};
constexpr std::string_view k_mate_2[] = {"amico", "bello", "caro"};
constexpr std::string_view k_mate_3[] = {"makker", "maat", "man", "joh", "vriend"};
constexpr std::string_view k_mate_4[] = {"dushi", "amigu"};
constexpr std::string_view k_mate_5[] = {"pal", "buddy", "my guy", "chief", "boss"};
constexpr std::string_view k_mate_6[] = {"partner", "pardner", "buckaroo", "cowpoke"};
constexpr std::string_view k_mate_7[] = {"kompis", "vän", "kamerat"};
constexpr std::string_view k_mate_8[] = {"Kumpel", "mein Freund", "Freundchen"};
constexpr std::string_view k_oops_default[] = {"Oh no", "Oh dear", "Oh, for goodness' sake", "Typical", "Oh, come on", "Not again", "Oh, lovely", "Unbelievable"};
constexpr std::string_view k_oops_1[] = {"Mou", "Are?", "Shimatta", "Yabai"};
constexpr std::string_view k_oops_2[] = {"Mamma mia", "Porca miseria", "Accidenti", "Uffa", "Madonna mia"};
constexpr std::string_view k_oops_3[] = {"O nee", "Verdorie", "Potverdorie", "Hè bah", "Nee hè", "Jeetje mina", "Nou ja"};
constexpr std::string_view k_oops_4[] = {"Ai", "Ai, ai, ai"};
constexpr std::string_view k_oops_5[] = {"Aw, c'mon", "Oh, for cryin' out loud", "You gotta be kiddin' me", "Fuhgeddaboudit"};
constexpr std::string_view k_oops_6[] = {"Dagnabbit", "Tarnation", "Shoot", "Aw, shucks", "Consarn it"};
constexpr std::string_view k_oops_7[] = {"Usch", "Nej nej nej", "Herregud", "Oj då", "Uff"};
constexpr std::string_view k_oops_8[] = {"Ach nein", "Mist", "Oje", "Ach du meine Güte", "So ein Mist", "Herrje"};
constexpr std::string_view k_help_default[] = {"Help", "Somebody help", "Mummy", "Help me", "Mayday"};
constexpr std::string_view k_help_1[] = {"Tasukete", "Dareka", "Dareka tasukete"};
constexpr std::string_view k_help_2[] = {"Aiuto", "Mamma"};
constexpr std::string_view k_help_3[] = {"Help", "Hellup", "Help nou", "Help, help"};
constexpr std::string_view k_help_4[] = {"Yudami"};
constexpr std::string_view k_help_5[] = {"Somebody help", "Call somebody"};
constexpr std::string_view k_help_6[] = {"Lordy", "Somebody fetch the sheriff"};
constexpr std::string_view k_help_7[] = {"Hjälp", "Hjelp", "Hjälp mig"};
constexpr std::string_view k_help_8[] = {"Hilfe", "Hilfe, Hilfe", "Zu Hilfe"};
constexpr std::string_view k_fire_default[] = {"Fire", "Fire, fire", "Something's on fire"};
constexpr std::string_view k_fire_1[] = {"Kaji da", "Kaji"};
constexpr std::string_view k_fire_2[] = {"Al fuoco", "Fuoco"};
constexpr std::string_view k_fire_3[] = {"Brand", "Brand, brand"};
constexpr std::string_view k_fire_4[] = {"Kandela"};
constexpr std::string_view k_fire_6[] = {"Barn's on fire"};
constexpr std::string_view k_fire_7[] = {"Det brinner", "Brand"};
constexpr std::string_view k_fire_8[] = {"Feuer", "Es brennt"};
constexpr std::string_view k_calm_default[] = {"Calm down", "Easy", "Relax", "Steady", "Easy now", "Breathe"};
constexpr std::string_view k_calm_1[] = {"Ochitsuite", "Maa maa", "Daijoubu"};
constexpr std::string_view k_calm_2[] = {"Calma", "Piano piano", "Tranquillo", "Calma, calma"};
constexpr std::string_view k_calm_3[] = {"Rustig aan", "Effe dimmen", "Rustig maar", "Doe rustig"};
constexpr std::string_view k_calm_4[] = {"Poko poko", "Pasenshi"};
constexpr std::string_view k_calm_5[] = {"Easy, easy", "Relax", "Take it easy"};
constexpr std::string_view k_calm_6[] = {"Hold your horses", "Easy there", "Simmer down"};
constexpr std::string_view k_calm_7[] = {"Lugn", "Ta det lugnt", "Lagom"};
constexpr std::string_view k_calm_8[] = {"Ruhig", "Immer mit der Ruhe", "Ganz ruhig"};
constexpr std::string_view k_nice_default[] = {"Lovely", "Brilliant", "Smashing", "Splendid", "Marvellous", "Champion"};
constexpr std::string_view k_nice_1[] = {"Kawaii", "Sugoi", "Ii ne", "Saikou"};
constexpr std::string_view k_nice_2[] = {"Bellissimo", "Perfetto", "Magnifico", "Che bello"};
constexpr std::string_view k_nice_3[] = {"Lekker", "Gezellig", "Top", "Mooi zo", "Lekker hoor", "Prachtig"};
constexpr std::string_view k_nice_4[] = {"Dushi", "Hopi bon", "Dushi, dushi"};
constexpr std::string_view k_nice_5[] = {"Sweet", "Awesome", "Beautiful, beautiful"};
constexpr std::string_view k_nice_6[] = {"Mighty fine", "Dandy", "Fine and dandy"};
constexpr std::string_view k_nice_7[] = {"Mysigt", "Kanon", "Härligt", "Koselig"};
constexpr std::string_view k_nice_8[] = {"Wunderbar", "Toll", "Prima", "Super", "Gemütlich"};
constexpr std::string_view k_drink_default[] = {"tea", "coffee", "lemonade", "milkshake", "hot chocolate", "orange squash"};
constexpr std::string_view k_drink_1[] = {"matcha", "ramune", "canned coffee", "barley tea"};
constexpr std::string_view k_drink_2[] = {"espresso", "limonata", "granita"};
constexpr std::string_view k_drink_3[] = {"koffie", "chocomel", "karnemelk", "verse muntthee"};
constexpr std::string_view k_drink_4[] = {"awa di lamunchi", "ice-cold lemonade"};
constexpr std::string_view k_drink_5[] = {"coffee", "cawfee", "egg cream"};
constexpr std::string_view k_drink_6[] = {"sarsaparilla", "coffee", "lemonade"};
constexpr std::string_view k_drink_7[] = {"coffee", "lingonberry juice", "more coffee"};
constexpr std::string_view k_drink_8[] = {"apple juice", "Apfelschorle", "hot chocolate"};
constexpr std::string_view k_place_default[] = {"the bakery", "the beach", "the lighthouse", "the factory", "the town hall", "the hospital", "the fuel station", "the harbour", "the airport", "the bowling alley", "the Cow Field", "the floating bridge", "the tunnel", "the car wash", "the supermarket", "the dentist's", "the roundabout", "the bus stop", "the post office", "the library", "the garden centre", "the launderette"};
constexpr std::string_view k_thing_default[] = {"lamp post", "bin", "mailbox", "bench", "hedge", "traffic cone", "garden gnome", "fire hydrant", "phone box", "tree", "shopping trolley", "parking meter", "flower pot", "street sign", "bus shelter", "bollard", "vending machine"};
constexpr std::string_view k_sorry_default[] = {"Sorry", "My bad", "Oops", "Pardon", "Beg your pardon", "Whoops, sorry", "So sorry"};
constexpr std::string_view k_sorry_1[] = {"Gomen", "Sumimasen", "Gomen nasai"};
constexpr std::string_view k_sorry_2[] = {"Scusi", "Scusa", "Mi dispiace"};
constexpr std::string_view k_sorry_3[] = {"Sorry hoor", "Pardon", "Excuses", "Oeps", "Sorry, sorry"};
constexpr std::string_view k_sorry_4[] = {"Diskulpa", "Pordon"};
constexpr std::string_view k_sorry_5[] = {"My bad", "Sorry, pal", "Whoops"};
constexpr std::string_view k_sorry_6[] = {"Pardon me", "Sorry, partner", "Beg pardon"};
constexpr std::string_view k_sorry_7[] = {"Förlåt", "Ursäkta", "Unnskyld"};
constexpr std::string_view k_sorry_8[] = {"Entschuldigung", "Tschuldigung", "Verzeihung"};
constexpr std::string_view k_crazy_default[] = {"Are you mad?!", "Are you insane?!", "Have you lost your mind?!", "What is wrong with you?!", "Are you out of your mind?!", "Have you gone completely bananas?!"};
constexpr std::string_view k_crazy_1[] = {"Nani?!", "Nani shiteru no?!"};
constexpr std::string_view k_crazy_2[] = {"Sei pazzo?!", "Ma che fai?!", "Ma sei matto?!"};
constexpr std::string_view k_crazy_3[] = {"Ben je gek geworden?!", "Doe normaal!", "Ben je helemaal gek?!", "Doe effe normaal!", "Ben je nou helemaal?!"};
constexpr std::string_view k_crazy_4[] = {"Bo ta loko?!"};
constexpr std::string_view k_crazy_5[] = {"You crazy?!", "What's wrong with you?!", "You outta your mind?!"};
constexpr std::string_view k_crazy_6[] = {"You loco?!", "Have you gone plumb crazy?!", "You touched in the head?!"};
constexpr std::string_view k_crazy_7[] = {"Är du galen?!", "Er du gal?!"};
constexpr std::string_view k_crazy_8[] = {"Spinnst du?!", "Bist du verrückt?!", "Geht's noch?!"};
constexpr std::string_view k_animal_default[] = {"cow", "goat", "duck", "goose", "chicken", "pigeon", "seagull", "donkey", "flamingo", "iguana", "llama", "hamster", "sheep", "pony", "tortoise", "alpaca", "ferret"};
constexpr std::string_view k_thanks_default[] = {"Thanks", "Thank you", "Cheers", "Ta", "Much obliged", "Thanks ever so", "Thank you kindly"};
constexpr std::string_view k_thanks_1[] = {"Arigatou", "Doumo", "Arigatou gozaimasu", "Doumo arigatou"};
constexpr std::string_view k_thanks_2[] = {"Grazie", "Grazie mille", "Efcharistó", "Mille grazie"};
constexpr std::string_view k_thanks_3[] = {"Dank je", "Dankjewel", "Bedankt", "Merci", "Dank u wel", "Top, bedankt"};
constexpr std::string_view k_thanks_4[] = {"Danki", "Masha danki", "Danki, dushi"};
constexpr std::string_view k_thanks_5[] = {"Thanks", "Appreciate it", "Thanks, pal", "You're a lifesaver"};
constexpr std::string_view k_thanks_6[] = {"Much obliged", "Thank ya kindly", "Obliged, partner"};
constexpr std::string_view k_thanks_7[] = {"Tack", "Tack så mycket", "Tusen takk", "Takk"};
constexpr std::string_view k_thanks_8[] = {"Danke", "Danke schön", "Vergelt's Gott", "Merci vielmals"};
constexpr std::string_view k_police_default[] = {"Police", "Officer", "Police, police"};
constexpr std::string_view k_police_1[] = {"Omawari-san", "Keisatsu"};
constexpr std::string_view k_police_2[] = {"Polizia", "Carabinieri"};
constexpr std::string_view k_police_3[] = {"Politie", "Politie, politie", "Agent"};
constexpr std::string_view k_police_4[] = {"Polis"};
constexpr std::string_view k_police_5[] = {"Cops", "Officer"};
constexpr std::string_view k_police_6[] = {"Sheriff", "Deputy"};
constexpr std::string_view k_police_7[] = {"Polis", "Politi", "Polisen"};
constexpr std::string_view k_police_8[] = {"Polizei", "Polizei, Polizei"};
constexpr std::string_view k_my_car_default[] = {"My car", "My beautiful car", "My baby", "My car, my car"};
constexpr std::string_view k_my_car_2[] = {"La mia macchina", "Macchina mia"};
constexpr std::string_view k_my_car_3[] = {"Mijn auto", "Mijn autootje"};
constexpr std::string_view k_my_car_4[] = {"Mi outo"};
constexpr std::string_view k_my_car_5[] = {"My ride", "My wheels"};
constexpr std::string_view k_my_car_6[] = {"My truck", "My pickup"};
constexpr std::string_view k_my_car_7[] = {"Min bil", "Bilen min"};
constexpr std::string_view k_my_car_8[] = {"Mein Auto", "Mein schönes Auto", "Mein Wagen"};
constexpr std::string_view k_vehicle_default[] = {"car", "bike", "tractor", "bus", "bathtub", "lawnmower", "golf cart", "shopping trolley", "scooter", "ice cream van", "forklift", "camper van", "unicycle", "jet cart", "tandem"};
constexpr std::string_view k_careful_default[] = {"Watch out", "Careful", "Look out", "Mind out", "Oi", "Heads up", "Mind yourself", "Steady on"};
constexpr std::string_view k_careful_1[] = {"Abunai", "Ki wo tsukete", "Abunai yo"};
constexpr std::string_view k_careful_2[] = {"Attenzione", "Attento", "Occhio"};
constexpr std::string_view k_careful_3[] = {"Kijk uit", "Pas op", "Hé", "Kijk nou uit", "Opletten"};
constexpr std::string_view k_careful_5[] = {"Hey, watch it", "Yo, watch it", "Hey, I'm walkin' here"};
constexpr std::string_view k_careful_6[] = {"Whoa there", "Look out, partner", "Whoa, whoa, whoa"};
constexpr std::string_view k_careful_7[] = {"Akta", "Se upp", "Pass på", "Akta dig"};
constexpr std::string_view k_careful_8[] = {"Achtung", "Vorsicht", "Pass auf", "Obacht"};
constexpr std::string_view k_relative_default[] = {"cousin", "aunt", "uncle", "nan", "grandad", "mum", "dad", "little brother", "big sister", "neighbour", "landlord", "dentist", "boss", "hairdresser", "driving instructor", "postman", "vet", "godmother", "stepdad", "cousin's cousin", "old PE teacher"};

struct WordList {
    std::string_view name;
    std::array<std::span<const std::string_view>, 9> lists;  // the default, then cultures 1 to 8
};

// Sorted by name, for the look-up.
const std::array<WordList, 30> kWordLists{{
    {"animal", {k_animal_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"bad", {k_bad_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"body", {k_body_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"bye", {k_bye_default, k_bye_1, k_bye_2, k_bye_3, k_bye_4, k_bye_5, k_bye_6, k_bye_7, k_bye_8}},
    {"calm", {k_calm_default, k_calm_1, k_calm_2, k_calm_3, k_calm_4, k_calm_5, k_calm_6, k_calm_7, k_calm_8}},
    {"careful", {k_careful_default, k_careful_1, k_careful_2, k_careful_3, {}, k_careful_5, k_careful_6, k_careful_7, k_careful_8}},
    {"crazy", {k_crazy_default, k_crazy_1, k_crazy_2, k_crazy_3, k_crazy_4, k_crazy_5, k_crazy_6, k_crazy_7, k_crazy_8}},
    {"day", {k_day_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"drink", {k_drink_default, k_drink_1, k_drink_2, k_drink_3, k_drink_4, k_drink_5, k_drink_6, k_drink_7, k_drink_8}},
    {"fire", {k_fire_default, k_fire_1, k_fire_2, k_fire_3, k_fire_4, {}, k_fire_6, k_fire_7, k_fire_8}},
    {"food", {k_food_default, k_food_1, k_food_2, k_food_3, k_food_4, k_food_5, k_food_6, k_food_7, k_food_8}},
    {"go", {k_go_default, k_go_1, k_go_2, k_go_3, k_go_4, k_go_5, k_go_6, k_go_7, k_go_8}},
    {"good", {k_good_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"help", {k_help_default, k_help_1, k_help_2, k_help_3, k_help_4, k_help_5, k_help_6, k_help_7, k_help_8}},
    {"hi", {k_hi_default, k_hi_1, k_hi_2, k_hi_3, k_hi_4, k_hi_5, k_hi_6, k_hi_7, k_hi_8}},
    {"mate", {k_mate_default, {}, k_mate_2, k_mate_3, k_mate_4, k_mate_5, k_mate_6, k_mate_7, k_mate_8}},
    {"my_car", {k_my_car_default, {}, k_my_car_2, k_my_car_3, k_my_car_4, k_my_car_5, k_my_car_6, k_my_car_7, k_my_car_8}},
    {"name", {k_name_default, k_name_1, k_name_2, k_name_3, k_name_4, k_name_5, k_name_6, k_name_7, k_name_8}},
    {"nice", {k_nice_default, k_nice_1, k_nice_2, k_nice_3, k_nice_4, k_nice_5, k_nice_6, k_nice_7, k_nice_8}},
    {"num", {k_num_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"oops", {k_oops_default, k_oops_1, k_oops_2, k_oops_3, k_oops_4, k_oops_5, k_oops_6, k_oops_7, k_oops_8}},
    {"place", {k_place_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"police", {k_police_default, k_police_1, k_police_2, k_police_3, k_police_4, k_police_5, k_police_6, k_police_7, k_police_8}},
    {"relative", {k_relative_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"sorry", {k_sorry_default, k_sorry_1, k_sorry_2, k_sorry_3, k_sorry_4, k_sorry_5, k_sorry_6, k_sorry_7, k_sorry_8}},
    {"thanks", {k_thanks_default, k_thanks_1, k_thanks_2, k_thanks_3, k_thanks_4, k_thanks_5, k_thanks_6, k_thanks_7, k_thanks_8}},
    {"thing", {k_thing_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"time", {k_time_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"vehicle", {k_vehicle_default, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"wow", {k_wow_default, k_wow_1, k_wow_2, k_wow_3, k_wow_4, k_wow_5, k_wow_6, k_wow_7, k_wow_8}},
}};

// ---- greetings by the part of the day ----

constexpr std::string_view kMorning0[] = {"Good morning", "Morning"};
constexpr std::string_view kAfternoon0[] = {"Good afternoon", "Afternoon"};
constexpr std::string_view kEvening0[] = {"Good evening", "Evening"};
constexpr std::string_view kMorning1[] = {"Ohayou", "Ohayou gozaimasu"};
constexpr std::string_view kAfternoon1[] = {"Konnichiwa"};
constexpr std::string_view kEvening1[] = {"Konbanwa"};
constexpr std::string_view kMorning2[] = {"Buongiorno", "Kalimera"};
constexpr std::string_view kAfternoon2[] = {"Buongiorno", "Yassou"};
constexpr std::string_view kEvening2[] = {"Buonasera", "Kalispera"};
constexpr std::string_view kMorning3[] = {"Goedemorgen", "Morgen"};
constexpr std::string_view kAfternoon3[] = {"Goedemiddag"};
constexpr std::string_view kEvening3[] = {"Goedenavond"};
constexpr std::string_view kMorning4[] = {"Bon dia"};
constexpr std::string_view kAfternoon4[] = {"Bon tardi"};
constexpr std::string_view kEvening4[] = {"Bon nochi"};
constexpr std::string_view kMorning56[] = {"Mornin'"};
constexpr std::string_view kAfternoon56[] = {"Afternoon"};
constexpr std::string_view kEvening56[] = {"Evenin'"};
constexpr std::string_view kMorning7[] = {"God morgon"};
constexpr std::string_view kAfternoon7[] = {"God dag"};
constexpr std::string_view kEvening7[] = {"God kväll"};
constexpr std::string_view kMorning8[] = {"Guten Morgen", "Grüß Gott"};
constexpr std::string_view kAfternoon8[] = {"Guten Tag", "Grüß Gott"};
constexpr std::string_view kEvening8[] = {"Guten Abend", "Servus"};

using DayGreetings = std::array<std::span<const std::string_view>, 3>;  // morning, afternoon, evening
const std::array<DayGreetings, kCultureCount> kGreetings{{
    {kMorning0, kAfternoon0, kEvening0},
    {kMorning1, kAfternoon1, kEvening1},
    {kMorning2, kAfternoon2, kEvening2},
    {kMorning3, kAfternoon3, kEvening3},
    {kMorning4, kAfternoon4, kEvening4},
    {kMorning56, kAfternoon56, kEvening56},
    {kMorning56, kAfternoon56, kEvening56},
    {kMorning7, kAfternoon7, kEvening7},
    {kMorning8, kAfternoon8, kEvening8},
}};

// ---- deeds ----

constexpr DeedPhrase kTreeDown[] = {{"knocked a tree over", "knock a tree over"},
                                    {"punched a tree down", "punch a tree down"},
                                    {"felled a tree with a car", "fell a tree with a car"}};
constexpr DeedPhrase kBuildingDown[] = {{"flattened a building", "flatten a building"},
                                        {"knocked a house down", "knock a house down"}};
constexpr DeedPhrase kCarFlight[] = {{"flew a car", "fly a car"},
                                     {"jumped a car over everything", "jump a car over everything"},
                                     {"took off in a car", "take off in a car"}};
constexpr DeedPhrase kBigCrash[] = {{"crashed into everything", "crash into everything"},
                                    {"drove into a wall at full speed", "drive into a wall at full speed"}};
constexpr DeedPhrase kCarFlip[] = {{"flipped a car", "flip a car"},
                                   {"rolled a car like a pancake", "roll a car like a pancake"}};
constexpr DeedPhrase kCarInSea[] = {{"drove into the sea", "drive into the sea"},
                                    {"parked in the water", "park in the water"}};
constexpr DeedPhrase kCowLaunch[] = {{"launched a cow", "launch a cow"},
                                     {"sent a cow into orbit", "send a cow into orbit"},
                                     {"threw a cow at the sky", "throw a cow at the sky"}};
constexpr DeedPhrase kThingLaunch[] = {{"launched something into the sky", "launch something into the sky"},
                                       {"sent something flying", "send something flying"}};
constexpr DeedPhrase kBlast[] = {{"blew something up", "blow something up"},
                                 {"made something go bang", "make something go bang"}};
constexpr DeedPhrase kCarWrecked[] = {{"wrecked a car", "wreck a car"},
                                      {"turned a car into scrap", "turn a car into scrap"}};
constexpr DeedPhrase kBigFall[] = {{"fell over spectacularly", "fall over spectacularly"},
                                   {"flew through the air and landed face first",
                                    "fly through the air and land face first"}};
constexpr DeedPhrase kFightWon[] = {{"won a fist fight", "win a fist fight"},
                                    {"knocked somebody flat", "knock somebody flat"}};
constexpr DeedPhrase kFightLost[] = {{"lost a fist fight", "lose a fist fight"},
                                     {"got knocked out in a fist fight", "get knocked out in a fist fight"}};
constexpr DeedPhrase kPoliceChase[] = {{"got chased by half the police", "get chased by half the police"},
                                       {"had the police after you", "have the police after you"}};
constexpr DeedPhrase kPoliceEscape[] = {{"got away from the police", "get away from the police"},
                                        {"lost the police", "lose the police"}};
constexpr DeedPhrase kArrested[] = {{"got arrested", "get arrested"},
                                    {"got a fine and a stern look", "get a fine and a stern look"}};
constexpr DeedPhrase kForestFire[] = {{"set the trees on fire", "set the trees on fire"},
                                      {"started a forest fire", "start a forest fire"}};
constexpr DeedPhrase kFireSaved[] = {{"put out a fire", "put out a fire"},
                                     {"saved the trees from a fire", "save the trees from a fire"}};
constexpr DeedPhrase kStampede[] = {{"started a cow stampede", "start a cow stampede"},
                                    {"made the cows stampede", "make the cows stampede"}};
constexpr DeedPhrase kIslandBroken[] = {{"broke the island", "break the island"},
                                        {"made the island glitch", "make the island glitch"}};

const std::array<std::span<const DeedPhrase>, kDeedCount> kDeedPhrases{
    kTreeDown,  kBuildingDown, kCarFlight, kBigCrash,   kCarFlip,     kCarInSea,   kCowLaunch,
    kThingLaunch, kBlast,      kCarWrecked, kBigFall,   kFightWon,    kFightLost,  kPoliceChase,
    kPoliceEscape, kArrested,  kForestFire, kFireSaved, kStampede,    kIslandBroken,
};

constexpr std::array<std::string_view, 29> kRideWords{
    "pickup",       "car",         "hatchback", "taxi",      "van",           "sports car",
    "bus",          "monster truck", "jet cart", "motorised sofa", "bulldozer", "flying washing machine",
    "lawnmower",    "bathtub",     "office chair", "hot dog on wheels", "police car", "ice cream van",
    "tractor",      "go-kart",     "limo",      "fire truck", "Snow Brick",    "snowmobile",
    "snowplough",   "caravan",     "tank",      "private jet", "helicopter",
};

std::optional<DeedAt> deed_if(bool holds, Deed deed, glm::vec3 at) {
    return holds ? std::optional<DeedAt>(DeedAt{deed, at}) : std::nullopt;
}

}  // namespace

std::span<const std::string_view> words(std::string_view name, std::uint8_t culture) {
    const auto it = std::lower_bound(kWordLists.begin(), kWordLists.end(), name,
                                     [](const WordList& w, std::string_view n) { return w.name < n; });
    if (it == kWordLists.end() || it->name != name) return {};
    if (culture == kAnyCulture) return it->lists[0];
    return culture >= 1 && culture <= 8 ? it->lists[culture] : std::span<const std::string_view>{};
}

std::span<const std::string_view> hour_greetings(std::uint8_t culture, float hour) {
    const DayGreetings& g = kGreetings[culture < kCultureCount ? culture : 0];
    if (hour >= 5.0f && hour < 12.0f) return g[0];
    if (hour >= 12.0f && hour < 18.0f) return g[1];
    return g[2];
}

std::span<const DeedPhrase> deed_phrases(std::uint8_t deed) {
    return deed < kDeedCount ? kDeedPhrases[deed] : std::span<const DeedPhrase>{};
}

std::string_view ride_word(std::uint8_t vehicle_kind) {
    return vehicle_kind < kRideWords.size() ? kRideWords[vehicle_kind] : std::string_view{"car"};
}

std::optional<DeedAt> deed_phrase_set(const common::GameEvent& event) {
    namespace ev = common::event;
    return std::visit(
        [](const auto& e) -> std::optional<DeedAt> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::TreeFelled>) return DeedAt{Deed::TreeDown, e.at};
            else if constexpr (std::is_same_v<E, ev::Demolished>) return deed_if(e.blocks > 39, Deed::BuildingDown, e.at);
            else if constexpr (std::is_same_v<E, ev::Airtime>) return deed_if(e.secs >= 1.6f, Deed::CarFlight, e.at);
            else if constexpr (std::is_same_v<E, ev::Crash>) return deed_if(e.speed_kmh >= 45.0f, Deed::BigCrash, e.at);
            else if constexpr (std::is_same_v<E, ev::Flip>) return DeedAt{Deed::CarFlip, e.at};
            else if constexpr (std::is_same_v<E, ev::Splash>) return DeedAt{Deed::CarInSea, e.at};
            else if constexpr (std::is_same_v<E, ev::Launched>)
                return DeedAt{e.what.find("cow") != std::string_view::npos ? Deed::CowLaunch : Deed::ThingLaunch, e.at};
            else if constexpr (std::is_same_v<E, ev::Exploded>) return DeedAt{Deed::Blast, e.at};
            else if constexpr (std::is_same_v<E, ev::TotalLoss>) return DeedAt{Deed::CarWrecked, e.at};
            else if constexpr (std::is_same_v<E, ev::GlitchSeen>) return DeedAt{Deed::IslandBroken, e.at};
            else if constexpr (std::is_same_v<E, ev::Flop>) return deed_if(e.height >= 8.0f, Deed::BigFall, e.at);
            else if constexpr (std::is_same_v<E, ev::FightWon>) return DeedAt{Deed::FightWon, e.at};
            else if constexpr (std::is_same_v<E, ev::FightLost>) return DeedAt{Deed::FightLost, e.at};
            else if constexpr (std::is_same_v<E, ev::WantedUp>) return deed_if(e.level >= 2, Deed::PoliceChase, e.at);
            else if constexpr (std::is_same_v<E, ev::GotAway>) return DeedAt{Deed::PoliceEscape, e.at};
            else if constexpr (std::is_same_v<E, ev::Busted>) return DeedAt{Deed::Arrested, e.at};
            else if constexpr (std::is_same_v<E, ev::ForestFire>) return DeedAt{Deed::ForestFire, e.at};
            else if constexpr (std::is_same_v<E, ev::FireOut>) return DeedAt{Deed::FireSaved, e.at};
            else if constexpr (std::is_same_v<E, ev::Stampede>) return DeedAt{Deed::Stampede, e.at};
            else return std::nullopt;
        },
        event);
}

}  // namespace chatter
