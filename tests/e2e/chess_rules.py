"""A small, independent implementation of the rules of chess for the end-to-end tests: it checks
that every move the engine prints is legal and tells when a self-play game is over. Slow and
simple on purpose; it shares no code with the engine."""

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

KNIGHT_STEPS = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING_STEPS = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK_DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]


def square_name(f, r):
    return "abcdefgh"[f] + str(r + 1)


class Board:
    def __init__(self, fen=START_FEN):
        fields = fen.split()
        self.squares = {}
        rows = fields[0].split("/")
        for i, row in enumerate(rows):
            r = 7 - i
            f = 0
            for ch in row:
                if ch.isdigit():
                    f += int(ch)
                else:
                    self.squares[(f, r)] = ch
                    f += 1
        self.white = fields[1] == "w"
        self.castling = fields[2] if len(fields) > 2 and fields[2] != "-" else ""
        self.ep = None
        if len(fields) > 3 and fields[3] != "-":
            self.ep = ("abcdefgh".index(fields[3][0]), int(fields[3][1]) - 1)
        self.halfmove = int(fields[4]) if len(fields) > 4 else 0
        self.history = [self.key()]

    def key(self):
        return (tuple(sorted(self.squares.items())), self.white, self.castling, self.ep)

    @staticmethod
    def is_white(piece):
        return piece.isupper()

    def attacked(self, square, by_white):
        f, r = square
        for df, dr in KNIGHT_STEPS:
            p = self.squares.get((f + df, r + dr))
            if p and p.upper() == "N" and self.is_white(p) == by_white:
                return True
        for df, dr in KING_STEPS:
            p = self.squares.get((f + df, r + dr))
            if p and p.upper() == "K" and self.is_white(p) == by_white:
                return True
        pawn_rank = r - 1 if by_white else r + 1
        for df in (-1, 1):
            p = self.squares.get((f + df, pawn_rank))
            if p and p == ("P" if by_white else "p"):
                return True
        for dirs, kinds in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for df, dr in dirs:
                x, y = f + df, r + dr
                while 0 <= x < 8 and 0 <= y < 8:
                    p = self.squares.get((x, y))
                    if p:
                        if p.upper() in kinds and self.is_white(p) == by_white:
                            return True
                        break
                    x, y = x + df, y + dr
        return False

    def king_square(self, white):
        king = "K" if white else "k"
        for sq, p in self.squares.items():
            if p == king:
                return sq
        return None

    def in_check(self):
        return self.attacked(self.king_square(self.white), not self.white)

    def pseudo_moves(self):
        moves = []
        own = self.white
        for (f, r), p in list(self.squares.items()):
            if self.is_white(p) != own:
                continue
            kind = p.upper()
            if kind == "P":
                up = 1 if own else -1
                last = 7 if own else 0
                start = 1 if own else 6
                promos = ["q", "r", "b", "n"]
                if (f, r + up) not in self.squares:
                    if r + up == last:
                        moves += [((f, r), (f, r + up), q) for q in promos]
                    else:
                        moves.append(((f, r), (f, r + up), ""))
                        if r == start and (f, r + 2 * up) not in self.squares:
                            moves.append(((f, r), (f, r + 2 * up), ""))
                for df in (-1, 1):
                    t = (f + df, r + up)
                    target = self.squares.get(t)
                    if (target and self.is_white(target) != own) or t == self.ep:
                        if t[1] == last:
                            moves += [((f, r), t, q) for q in promos]
                        else:
                            moves.append(((f, r), t, ""))
            elif kind in "NK":
                for df, dr in KNIGHT_STEPS if kind == "N" else KING_STEPS:
                    t = (f + df, r + dr)
                    if not (0 <= t[0] < 8 and 0 <= t[1] < 8):
                        continue
                    target = self.squares.get(t)
                    if not target or self.is_white(target) != own:
                        moves.append(((f, r), t, ""))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for df, dr in dirs:
                    x, y = f + df, r + dr
                    while 0 <= x < 8 and 0 <= y < 8:
                        target = self.squares.get((x, y))
                        if target and self.is_white(target) == own:
                            break
                        moves.append(((f, r), (x, y), ""))
                        if target:
                            break
                        x, y = x + df, y + dr
        # Castling.
        rank = 0 if own else 7
        rights = ("K", "Q") if own else ("k", "q")
        king = "K" if own else "k"
        rook = "R" if own else "r"
        if self.squares.get((4, rank)) == king and not self.attacked((4, rank), not own):
            if rights[0] in self.castling and self.squares.get((7, rank)) == rook and \
                    (5, rank) not in self.squares and (6, rank) not in self.squares and \
                    not self.attacked((5, rank), not own) and not self.attacked((6, rank), not own):
                moves.append(((4, rank), (6, rank), ""))
            if rights[1] in self.castling and self.squares.get((0, rank)) == rook and \
                    all((x, rank) not in self.squares for x in (1, 2, 3)) and \
                    not self.attacked((3, rank), not own) and not self.attacked((2, rank), not own):
                moves.append(((4, rank), (2, rank), ""))
        return moves

    def apply(self, move):
        (ff, fr), (tf, tr), promo = move
        piece = self.squares.pop((ff, fr))
        captured = self.squares.get((tf, tr))
        if piece.upper() == "P" and (tf, tr) == self.ep and not captured:
            self.squares.pop((tf, fr), None)
            captured = "p"
        if piece.upper() == "K" and abs(tf - ff) == 2:
            rook_from, rook_to = ((7, fr), (5, fr)) if tf == 6 else ((0, fr), (3, fr))
            self.squares[rook_to] = self.squares.pop(rook_from)
        self.squares[(tf, tr)] = (promo.upper() if self.is_white(piece) else promo) if promo else piece
        self.ep = None
        if piece.upper() == "P" and abs(tr - fr) == 2:
            self.ep = (ff, (fr + tr) // 2)
        for sq, right in (((4, 0), "KQ"), ((7, 0), "K"), ((0, 0), "Q"), ((4, 7), "kq"), ((7, 7), "k"),
                          ((0, 7), "q")):
            if (ff, fr) == sq or (tf, tr) == sq:
                self.castling = "".join(c for c in self.castling if c not in right)
        self.halfmove = 0 if captured or piece.upper() == "P" else self.halfmove + 1
        self.white = not self.white

    def legal_moves(self):
        result = []
        for move in self.pseudo_moves():
            saved = (dict(self.squares), self.white, self.castling, self.ep, self.halfmove)
            self.apply(move)
            if not self.attacked(self.king_square(not self.white), self.white):
                result.append(move)
            self.squares, self.white, self.castling, self.ep, self.halfmove = saved
        return result

    @staticmethod
    def move_text(move):
        (ff, fr), (tf, tr), promo = move
        return square_name(ff, fr) + square_name(tf, tr) + promo

    def legal_texts(self):
        return {self.move_text(m): m for m in self.legal_moves()}

    def play(self, text):
        """Plays a move given as coordinate text; raises ValueError when it is not legal."""
        legal = self.legal_texts()
        if text not in legal:
            raise ValueError("illegal move %s" % text)
        self.apply(legal[text])
        self.history.append(self.key())

    def insufficient_material(self):
        pieces = [p.upper() for p in self.squares.values() if p.upper() != "K"]
        return not pieces or pieces in (["N"], ["B"])

    def game_over(self):
        """None, or the reason the game has ended."""
        if not self.legal_moves():
            return "checkmate" if self.in_check() else "stalemate"
        if self.halfmove >= 100:
            return "fifty moves"
        if self.history.count(self.key()) >= 3:
            return "repetition"
        if self.insufficient_material():
            return "insufficient material"
        return None


def board_after(fen, moves=()):
    """The board that `fen` and then the moves in `moves` (move texts) set up."""
    board = Board(fen)
    for text in moves:
        board.play(text)
    return board


def legal_bestmove(fen, lines, moves=()):
    """The move of the last "bestmove" line among `lines`, after checking that it, and the ponder
    move after it, are legal in the position that `fen` and then `moves` set up."""
    found = [l for l in lines if l.startswith("bestmove")]
    assert found, "no bestmove line in %r" % lines[-5:]
    words = found[-1].split()
    board = board_after(fen, moves)
    for move in words[1:2] + words[3:4]:
        assert move in board.legal_texts(), "%s: %s is not legal after %s %s" % (found[-1], move, fen, list(moves))
        board.play(move)
    return words[1]


def play_random_moves(rng, board, count):
    """Plays up to `count` random legal moves on `board`, stopping where the game ends, and returns
    them. Each move is one rng.choice over the sorted legal moves, so a seed gives the same moves."""
    played = []
    for _ in range(count):
        moves = sorted(board.legal_texts())
        if not moves:
            break
        text = rng.choice(moves)
        board.play(text)
        played.append(text)
    return played
