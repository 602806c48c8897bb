function value = regularisation_norm(v, metric, regularised, Gbend)
  % VALUE = REGULARISATION_NORM(V, METRIC, REGULARISED, GBEND): v' M v for
  % the regularisation metric M of regularisation_weights (REGULARISED: the
  % 6N diagonal of D; GBEND: the bend columns of the gradient, read only
  % for 'bending').
  [diagonal, bending, joints] = regularisation_weights(metric);
  value = diagonal * (v.' * (regularised .* v));
  if (bending ~= 0)
    value = value + bending * sum((Gbend.' * v) .^ 2);
  end
  if (joints ~= 0)
    w = reshape(v, 6, []);
    value = value + joints * sum(sum((w(4:6, 2:end) - w(4:6, 1:end-1)) .^ 2));
  end
end
