function out = regularisation_times(v, metric, regularised, Gbend)
  % OUT = REGULARISATION_TIMES(V, METRIC, REGULARISED, GBEND): M v for the
  % regularisation metric M of regularisation_weights, the product whose
  % quadratic form regularisation_norm gives (REGULARISED: the 6N diagonal
  % of D; GBEND: the bend columns of the gradient, read only for
  % 'bending').
  [diagonal, bending, joints] = regularisation_weights(metric);
  out = diagonal * (regularised .* v);
  if (bending ~= 0)
    out = out + bending * (Gbend * (Gbend.' * v));
  end
  if (joints ~= 0)
    w = reshape(v, 6, []);
    d = w(4:6, 2:end) - w(4:6, 1:end-1);   % w_{i+1} - w_i
    J = zeros(size(w));
    J(4:6, 1:end-1) = -d;
    J(4:6, 2:end) = J(4:6, 2:end) + d;
    out = out + joints * J(:);
  end
end
