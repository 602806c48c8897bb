function note = bend_kinks(chain, state, cols)
  % NOTE = BEND_KINKS(CHAIN, STATE, COLS): '' or a sentence naming the bend
  % angles of the pose STATE (elastic_evaluate) that sit at 0 (within
  % 1e-4) while their rest angle is below 0, or at pi while it is above pi.
  % The angle between two axes carries no sign, so such a spring,
  % (theta - rest)^2, is smallest at the end of theta's range and has a
  % kink there: the energy has no smooth minimum for Newton's method to
  % converge to, and the steps stall beside it.  chain_prestress on a long
  % chain with strong contact can ask for such rest angles.
  rest = zeros(max(cols.bend), 1);
  rest(cols.bendA) = chain.restAngleA(:);
  rest(cols.bendB) = chain.restAngleB(:);
  rest(cols.bendC) = chain.restAngleC(:);
  rest = rest(cols.bend);
  theta = state.bend + rest;
  at = find((theta < 1e-4 & rest < 0) | (theta > pi - 1e-4 & rest > pi));
  note = '';
  if (isempty(at))
    return;
  end
  column = cols.bend(at(1));
  body = floor((column - 1) / 6) + 1;
  names = {'A', 'C', 'B'};
  axis_ = names{mod(column - 1, 6) - 2};
  note = sprintf(['%d bend angle(s) reached the end of their range 0 .. pi, where the rest angle lies beyond it ', ...
                  '(the first: axis %s of bodies %d and %d, restAngle%s(%d) = %.3g), so the energy has a kink ', ...
                  'there, not a smooth minimum'], numel(at), axis_, body, body + 1, axis_, body, rest(at(1)));
end
