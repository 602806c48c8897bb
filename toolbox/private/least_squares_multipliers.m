function y = least_squares_multipliers(state)
  % Y = LEAST_SQUARES_MULTIPLIERS(STATE): the hard multipliers that best
  % balance the energy's gradient at STATE, min |grad + G_h y|, by the
  % sparse Cholesky factor of G_h' G_h (banded).
  Gh = state.Gh;
  y = -((Gh.' * Gh) \ (Gh.' * state.grad));
end
