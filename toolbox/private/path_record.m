function info = path_record(info, run, chain, s)
  % INFO = PATH_RECORD(INFO, RUN, CHAIN, S): a solved pose at fraction S of
  % the move in INFO.path: the fraction, the force of the anchor on the tip
  % (-y of the anchor rows, the pose's least-squares multipliers) and the
  % energy.  A pose at the fraction of the last record replaces it (the
  % final target solved again after a saddle point was left).
  state = elastic_evaluate(chain, run.cols, run.o.kappa);
  y = least_squares_multipliers(state);
  k = numel(info.path.fraction) + 1;
  if (k > 1 && info.path.fraction(k - 1) == s)
    k = k - 1;
  end
  info.path.fraction(k) = s;
  info.path.force(:, k) = -y(end-2:end);
  info.path.energy(k) = state.E;
end
